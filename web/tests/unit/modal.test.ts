import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mount, type VueWrapper } from '@vue/test-utils'
import Modal from '../../shared/widgets/Modal.vue'
import { i18n } from '../../shared/locales'

const mounted: VueWrapper[] = []

function open(slot: () => ReturnType<typeof h>[], onClose: () => void = () => undefined) {
  const wrapper = mount(
    defineComponent(() => () => h(Modal, { title: 'Dialog', onClose }, { default: slot })),
    { attachTo: document.body, global: { plugins: [i18n] } },
  )
  mounted.push(wrapper)
  return wrapper
}

function press(key: string, shiftKey = false): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true })
  ;(document.activeElement ?? document.body).dispatchEvent(event)
  return event
}

const active = () => document.activeElement as HTMLElement | null

afterEach(() => {
  while (mounted.length) mounted.pop()!.unmount()
  document.body.innerHTML = ''
})

describe('Modal focus', () => {
  it('starts on the first enabled field of a form', () => {
    open(() => [
      h('input', { id: 'outside-form' }),
      h('form', [h('input', { id: 'off', disabled: true }), h('select', { id: 'first' })]),
    ])
    expect(active()?.id).toBe('first')
  })

  it('falls back to the first field, then the ghost action, then the first button', () => {
    open(() => [h('p', 'text'), h('input', { id: 'field' })])
    expect(active()?.id).toBe('field')
    mounted.pop()!.unmount()

    open(() => [h('div', { class: 'modal-actions' }, [h('button', { class: 'btn btn-ghost', id: 'ghost' }, 'No')])])
    expect(active()?.id).toBe('ghost')
    mounted.pop()!.unmount()

    open(() => [h('p', 'nothing to type')])
    expect(active()?.getAttribute('aria-label')).toBe(i18n.global.t('common.close'))
  })

  it('cycles Tab and Shift+Tab within the dialog and skips disabled and hidden controls', () => {
    open(() => [
      h('input', { id: 'a' }),
      h('button', { id: 'b', disabled: true }),
      h('a', { id: 'c', href: '#x' }, 'link'),
      h('div', { style: 'display: none' }, [h('button', { id: 'hidden' }, 'hidden')]),
      h('textarea', { id: 'd' }),
    ])
    const close = document.querySelector<HTMLElement>('.modal-head button')!
    expect(active()?.id).toBe('a')
    press('Tab')
    expect(active()?.id).toBe('c')
    press('Tab')
    expect(active()?.id).toBe('d')
    const wrap = press('Tab')
    expect(wrap.defaultPrevented).toBe(true)
    expect(active()).toBe(close)
    press('Tab')
    expect(active()?.id).toBe('a')
    press('Tab', true)
    expect(active()).toBe(close)
    press('Tab', true)
    expect(active()?.id).toBe('d')
  })

  it('steps as the browser does: elements with a tab index, positive indexes first, the checked radio of a group only', () => {
    open(() => [
      h('input', { id: 'a' }),
      h('div', { id: 'panel', tabindex: 0 }, 'scrolled panel'),
      h('div', { id: 'skipped', tabindex: -1 }, 'focusable, no stop'),
      h('input', { type: 'radio', name: 'size', id: 'small' }),
      h('input', { type: 'radio', name: 'size', id: 'large', checked: true }),
      h('input', { type: 'radio', name: 'size', id: 'huge' }),
      h('button', { id: 'first', tabindex: 1 }, 'first'),
    ])
    const close = document.querySelector<HTMLElement>('.modal-head button')!
    const order: string[] = []
    close.focus()
    for (let n = 0; n < 6; n++) {
      press('Tab')
      order.push(active() === close ? 'close' : active()!.id)
    }
    expect(order).toEqual(['a', 'panel', 'large', 'first', 'close', 'a'])
    document.getElementById('skipped')!.focus()
    press('Tab')
    expect(active()?.id).toBe('large')
    document.getElementById('skipped')!.focus()
    press('Tab', true)
    expect(active()?.id).toBe('panel')
  })

  it('handles keys only in the topmost dialog and gives the focus back on close', async () => {
    const opener = document.createElement('button')
    opener.id = 'opener'
    document.body.append(opener)
    opener.focus()

    const closes: string[] = []
    const outer = open(() => [h('input', { id: 'outer' })], () => closes.push('outer'))
    const show = ref(true)
    const inner = mount(
      defineComponent(() => () =>
        show.value ? h(Modal, { title: 'Inner', onClose: () => closes.push('inner') }, () => [h('input', { id: 'inner' })]) : null,
      ),
      { attachTo: document.body, global: { plugins: [i18n] } },
    )
    expect(active()?.id).toBe('inner')
    press('Escape')
    expect(closes).toEqual(['inner'])

    show.value = false
    await nextTick()
    expect(active()?.id).toBe('outer')
    press('Escape')
    expect(closes).toEqual(['inner', 'outer'])
    inner.unmount()
    outer.unmount()
    mounted.length = 0
    expect(active()?.id).toBe('opener')
  })

  it('closes on a press on the backdrop itself, not inside the dialog', () => {
    const closes: number[] = []
    open(() => [h('input', { id: 'x' })], () => closes.push(1))
    document.querySelector('.modal')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    expect(closes).toHaveLength(0)
    document.querySelector('.modal-backdrop')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    expect(closes).toHaveLength(1)
  })
})
