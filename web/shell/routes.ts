import type { RouteRecordRaw } from 'vue-router'
import HomeView from './views/HomeView.vue'

declare module 'vue-router' {
  interface RouteMeta {
    /** The guard does not wait for the session restore. */
    instant?: boolean
    /** Needs a signed-in user. */
    auth?: boolean
    /** Signed-in users are sent to the lobby. */
    guestOnly?: boolean
    /** Desktop window only. */
    desktop?: boolean
    /** Text key of the page title. */
    title?: string
  }
}

/** The route table; every page but the home page loads on first use. */
export const routes: RouteRecordRaw[] = [
  { path: '/', name: 'home', component: HomeView, meta: { instant: true } },
  {
    path: '/login',
    name: 'login',
    component: () => import('../account/AuthView.vue'),
    props: { mode: 'login' },
    meta: { title: 'nav.login', guestOnly: true },
  },
  {
    path: '/register',
    name: 'register',
    component: () => import('../account/AuthView.vue'),
    props: { mode: 'register' },
    meta: { title: 'nav.register', guestOnly: true },
  },
  { path: '/forgot', name: 'forgot', component: () => import('../account/ForgotView.vue'), meta: { title: 'auth.forgotTitle' } },
  { path: '/reset', name: 'reset', component: () => import('../account/ResetView.vue'), meta: { title: 'auth.resetTitle' } },
  { path: '/oauth/:provider/callback', name: 'oauth', component: () => import('../account/OAuthCallbackView.vue') },
  { path: '/lobby', name: 'lobby', component: () => import('../play/PlayView.vue'), meta: { title: 'nav.lobby', auth: true } },
  {
    path: '/rooms/:id',
    name: 'room',
    component: () => import('../play/RoomView.vue'),
    props: true,
    meta: { title: 'nav.room', auth: true },
  },
  { path: '/campaign', name: 'campaign', component: () => import('./views/CampaignView.vue'), meta: { title: 'nav.campaign' } },
  { path: '/solo', name: 'solo', component: () => import('../game/SoloView.vue'), meta: { title: 'desk.nav.solo', desktop: true } },
  {
    path: '/replays',
    name: 'replays',
    component: () => import('../account/ReplaysView.vue'),
    meta: { title: 'desk.library.replays', auth: true, desktop: true },
  },
  { path: '/lan', name: 'lan', component: () => import('./views/LanView.vue'), meta: { title: 'nav.lan' } },
  { path: '/quick-match', name: 'quick', redirect: { name: 'lobby', query: { mode: 'match' } } },
  { path: '/me', name: 'me', component: () => import('./views/MeView.vue'), meta: { title: 'web.nav.me', auth: true } },
  { path: '/stats', name: 'stats', component: () => import('../account/StatsView.vue'), meta: { title: 'nav.stats', auth: true } },
  {
    path: '/stats/:userId',
    name: 'stats-user',
    component: () => import('../account/StatsView.vue'),
    meta: { title: 'nav.stats', auth: true },
  },
  {
    path: '/leaderboard',
    name: 'leaderboard',
    component: () => import('../account/LeaderboardView.vue'),
    meta: { title: 'nav.leaderboard' },
  },
  { path: '/maps', name: 'maps', component: () => import('../game/MapLibraryView.vue'), meta: { title: 'nav.maps', auth: true } },
  { path: '/friends', name: 'friends', component: () => import('../play/FriendsView.vue'), meta: { title: 'nav.friends', auth: true } },
  { path: '/settings', name: 'settings', component: () => import('./views/SettingsView.vue'), meta: { title: 'nav.settings', auth: true } },
  {
    path: '/:pathMatch(.*)*',
    name: 'not-found',
    component: () => import('./views/NotFoundView.vue'),
    meta: { instant: true, title: 'notFound.title' },
  },
]
