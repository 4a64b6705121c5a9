import type { RouteRecordRaw } from 'vue-router'
import HomeView from '../pages/HomeView.vue'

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
    component: () => import('../pages/AuthView.vue'),
    props: { mode: 'login' },
    meta: { title: 'nav.login', guestOnly: true },
  },
  {
    path: '/register',
    name: 'register',
    component: () => import('../pages/AuthView.vue'),
    props: { mode: 'register' },
    meta: { title: 'nav.register', guestOnly: true },
  },
  { path: '/forgot', name: 'forgot', component: () => import('../pages/ForgotView.vue'), meta: { title: 'auth.forgotTitle' } },
  { path: '/reset', name: 'reset', component: () => import('../pages/ResetView.vue'), meta: { title: 'auth.resetTitle' } },
  { path: '/oauth/:provider/callback', name: 'oauth', component: () => import('../pages/OAuthCallbackView.vue') },
  { path: '/lobby', name: 'lobby', component: () => import('../pages/PlayView.vue'), meta: { title: 'nav.lobby', auth: true } },
  {
    path: '/rooms/:id',
    name: 'room',
    component: () => import('../pages/RoomView.vue'),
    props: true,
    meta: { title: 'nav.room', auth: true },
  },
  { path: '/campaign', name: 'campaign', component: () => import('../pages/CampaignView.vue'), meta: { title: 'nav.campaign' } },
  { path: '/solo', name: 'solo', component: () => import('../pages/SoloView.vue'), meta: { title: 'desk.nav.solo', desktop: true } },
  {
    path: '/replays',
    name: 'replays',
    component: () => import('../pages/ReplaysView.vue'),
    meta: { title: 'desk.library.replays', auth: true, desktop: true },
  },
  { path: '/lan', name: 'lan', component: () => import('../pages/LanView.vue'), meta: { title: 'nav.lan' } },
  { path: '/quick-match', name: 'quick', redirect: { name: 'lobby', query: { mode: 'match' } } },
  { path: '/me', name: 'me', component: () => import('../pages/MeView.vue'), meta: { title: 'web.nav.me', auth: true } },
  { path: '/stats', name: 'stats', component: () => import('../pages/StatsView.vue'), meta: { title: 'nav.stats', auth: true } },
  {
    path: '/stats/:userId',
    name: 'stats-user',
    component: () => import('../pages/StatsView.vue'),
    meta: { title: 'nav.stats', auth: true },
  },
  {
    path: '/leaderboard',
    name: 'leaderboard',
    component: () => import('../pages/LeaderboardView.vue'),
    meta: { title: 'nav.leaderboard' },
  },
  { path: '/maps', name: 'maps', component: () => import('../pages/MapLibraryView.vue'), meta: { title: 'nav.maps', auth: true } },
  { path: '/friends', name: 'friends', component: () => import('../pages/FriendsView.vue'), meta: { title: 'nav.friends', auth: true } },
  { path: '/settings', name: 'settings', component: () => import('../pages/SettingsView.vue'), meta: { title: 'nav.settings', auth: true } },
  {
    path: '/:pathMatch(.*)*',
    name: 'not-found',
    component: () => import('../pages/NotFoundView.vue'),
    meta: { instant: true, title: 'notFound.title' },
  },
]
