// Where a navigation leaves the page: at the element named by the address's fragment
// when there is one, else at the top. In the desktop frame the page scrolls inside its
// pane rather than the document; with reduced motion requested nothing scrolls smoothly.
import type { RouterScrollBehavior } from 'vue-router'

function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches
}

export const scrollOnNavigation: RouterScrollBehavior = (to) => {
  const behavior: ScrollBehavior = prefersReducedMotion() ? 'auto' : 'smooth'
  const pane = document.querySelector<HTMLElement>('.desk-page')
  if (pane) {
    // The router hands the fragment over decoded already.
    const target = to.hash ? document.getElementById(to.hash.slice(1)) : null
    if (target) target.scrollIntoView({ behavior })
    else pane.scrollTop = 0
    return false
  }
  if (to.hash) return { el: to.hash, behavior }
  return { top: 0 }
}
