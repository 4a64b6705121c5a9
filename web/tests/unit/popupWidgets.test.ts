import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { nextTick } from 'vue'
import ActionMenu from '../../shared/widgets/ActionMenu.vue'
import AppSelect from '../../shared/widgets/AppSelect.vue'
import ConfirmDialog from '../../shared/widgets/ConfirmDialog.vue'
import { useConfirmStore } from '../../shared/confirmStore'
import { i18n } from '../../shared/locales'

const mounted: VueWrapper[] = []

function attach<T extends VueWrapper>(wrapper: T): T {
  mounted.push(wrapper)
  return wrapper
}

afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount()
  document.body.innerHTML = ''
})

const rows = () =>
  Array.from(document.querySelectorAll('.popup-list > *')).map((row) => {
    if (row.classList.contains('popup-group')) return `# ${row.textContent}`
    const marks = ['selected', 'danger', 'disabled'].filter((mark) => row.classList.contains(mark))
    const swatch = row.querySelector('.swatch')
    const parts = [row.querySelector('.popup-label')!.textContent!]
    if (swatch) parts.unshift(`[${swatch.classList.contains('random') ? '?' : (swatch as HTMLElement).style.background}]`)
    if (row.querySelector('.icon')) parts.push('✓')
    return [...parts, ...marks.map((mark) => `(${mark})`)].join(' ')
  })

describe('AppSelect', () => {
  const options = [
    { value: 'soviet', label: 'Soviet', group: 'Sides' },
    { value: 'allied', label: 'Allied', group: 'Sides' },
    { value: 'red', label: 'Red', group: 'Colours', swatch: '#ff0000' },
    { value: 'any', label: 'Random', group: 'Colours', swatch: '?' },
    { value: 'none', label: 'None', disabled: true },
  ]

  function select(modelValue: string) {
    const changes: unknown[] = []
    const wrapper = attach(
      mount(AppSelect, {
        props: { modelValue, options, label: 'Pick', 'onUpdate:modelValue': (value: unknown) => changes.push(value) },
        attachTo: document.body,
        global: { plugins: [i18n] },
      }),
    )
    return { wrapper, changes }
  }

  it('shows group headings where the group changes, swatches and the check on the selected option', async () => {
    const { wrapper } = select('any')
    expect(wrapper.find('.select-value').text()).toBe('? Random')
    await wrapper.find('button').trigger('click')
    expect(rows()).toEqual([
      '# Sides',
      'Soviet',
      'Allied',
      '# Colours',
      '[#ff0000] Red',
      '[?] Random ✓ (selected)',
      'None (disabled)',
    ])
  })

  it('shows "—" when no option has the value, and takes no choice of a disabled option', async () => {
    const { wrapper, changes } = select('gone')
    expect(wrapper.find('.select-value').text()).toBe('—')
    await wrapper.find('button').trigger('click')
    const items = document.querySelectorAll<HTMLElement>('.popup-item')
    items[4]!.click()
    await nextTick()
    expect(document.querySelector('.popup-list')).not.toBeNull()
    items[1]!.click()
    await nextTick()
    expect(changes).toEqual(['allied'])
    expect(document.querySelector('.popup-list')).toBeNull()
  })

  it('is disabled while busy', () => {
    const wrapper = attach(
      mount(AppSelect, { props: { modelValue: 'soviet', options, busy: true }, global: { plugins: [i18n] } }),
    )
    expect(wrapper.find('button').attributes()).toMatchObject({ disabled: '', 'aria-busy': 'true' })
  })
})

describe('ActionMenu', () => {
  const items = [
    { key: 'open', label: 'Open' },
    { key: 'kick', label: 'Kick', group: 'Host', danger: true },
    { key: 'ban', label: 'Ban', group: 'Host', danger: true, disabled: true },
  ]

  function menu(text?: string) {
    const chosen: string[] = []
    const wrapper = attach(
      mount(ActionMenu, {
        props: { items, label: 'Actions', text, onSelect: (key: string) => chosen.push(key) },
        attachTo: document.body,
        global: { plugins: [i18n] },
      }),
    )
    return { wrapper, chosen }
  }

  it('shows the text with a chevron, else the more icon, labelled by its label', () => {
    const withText = menu('Manage').wrapper.find('button')
    expect([withText.text(), withText.find('use').attributes('href'), withText.attributes('aria-label')]).toEqual([
      'Manage',
      '#i-chevron-down',
      'Actions',
    ])
    const bare = menu().wrapper.find('button')
    expect([bare.text(), bare.find('use').attributes('href')]).toEqual(['', '#i-more'])
  })

  it('lists a menu with headings and dangerous items, and hands the chosen key on', async () => {
    const { wrapper, chosen } = menu()
    await wrapper.find('button').trigger('click')
    expect(document.querySelector('.popup-list')!.getAttribute('role')).toBe('menu')
    expect(rows()).toEqual(['Open', '# Host', 'Kick (danger)', 'Ban (danger) (disabled)'])
    document.querySelectorAll<HTMLElement>('.popup-item')[2]!.click()
    document.querySelectorAll<HTMLElement>('.popup-item')[1]!.click()
    await nextTick()
    expect(chosen).toEqual(['kick'])
  })

  it('takes the focus into the menu, which names the active item, and gives it back to the trigger', async () => {
    const { wrapper, chosen } = menu()
    const trigger = wrapper.find('button').element
    const key = (key: string) => {
      const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })
      ;(document.activeElement ?? document.body).dispatchEvent(event)
      return nextTick()
    }
    const panel = () => document.querySelector<HTMLElement>('[role=menu]')
    const activeItem = () => document.querySelector<HTMLElement>('[role=menuitem].active')
    trigger.focus()
    await key('ArrowDown')
    await nextTick()
    expect(document.activeElement).toBe(panel())
    expect(panel()!.getAttribute('aria-activedescendant')).toBe(activeItem()!.id)
    expect(activeItem()!.textContent).toBe('Open')
    expect(trigger.hasAttribute('aria-activedescendant')).toBe(false)
    await key('ArrowDown')
    expect(activeItem()!.textContent).toBe('Kick')
    expect(panel()!.getAttribute('aria-activedescendant')).toBe(activeItem()!.id)
    const ids = [...document.querySelectorAll('[role=menuitem]')].map((item) => item.id)
    expect(new Set(ids).size).toBe(3)
    await key('Escape')
    expect(panel()).toBeNull()
    expect(document.activeElement).toBe(trigger)
    await key('Enter')
    await nextTick()
    await key('End')
    await key('Enter')
    expect(chosen).toEqual(['kick'])
    expect(document.activeElement).toBe(trigger)
  })
})

describe('an open list closes', () => {
  async function opened() {
    const wrapper = attach(
      mount(ActionMenu, { props: { items: [{ key: 'a', label: 'A' }], label: 'L' }, attachTo: document.body, global: { plugins: [i18n] } }),
    )
    await wrapper.find('button').trigger('click')
    await nextTick()
    expect(document.querySelector('.popup-list')).not.toBeNull()
    return wrapper
  }

  it.each([
    { what: 'a press outside', closes: true, act: () => document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })) },
    { what: 'a press in the list', closes: false, act: () => document.querySelector('.popup-item')!.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })) },
    { what: 'a scroll outside the list', closes: true, act: () => document.body.dispatchEvent(new Event('scroll')) },
    { what: 'a scroll in the list', closes: false, act: () => document.querySelector('.popup-list')!.dispatchEvent(new Event('scroll')) },
    { what: 'a window resize', closes: true, act: () => window.dispatchEvent(new Event('resize')) },
  ])('on $what: $closes', async ({ act, closes }) => {
    await opened()
    act()
    await nextTick()
    expect(document.querySelector('.popup-list') === null).toBe(closes)
  })
})

describe('ConfirmDialog', () => {
  beforeEach(() => setActivePinia(createPinia()))

  it.each([
    // request, how it is answered -> answer, action button class
    [{ title: 'Leave?', body: 'The room stays open.', action: 'Leave' }, 'action', true, 'btn-primary'],
    [{ title: 'Kick?', action: 'Kick', danger: true }, 'action', true, 'btn-danger'],
    [{ title: 'Kick?', action: 'Kick', danger: true }, 'cancel', false, 'btn-danger'],
    [{ title: 'Leave?', action: 'Leave' }, 'escape', false, 'btn-primary'],
  ] as const)('%j answered by %s -> %s', async (request, how, answer, style) => {
    i18n.global.locale.value = 'en'
    attach(mount(ConfirmDialog, { attachTo: document.body, global: { plugins: [i18n] } }))
    const result = useConfirmStore().ask(request)
    await flushPromises()
    expect(document.querySelector('.modal')!.getAttribute('aria-label')).toBe(request.title)
    expect(document.querySelector('.confirm-body')?.textContent ?? null).toBe('body' in request ? request.body : null)
    const [cancel, action] = Array.from(document.querySelectorAll<HTMLElement>('.modal-actions button'))
    expect([cancel!.textContent!.trim(), action!.textContent!.trim(), action!.classList.contains(style)]).toEqual([
      'Cancel',
      request.action,
      true,
    ])
    if (how === 'action') action!.click()
    else if (how === 'cancel') cancel!.click()
    else document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await expect(result).resolves.toBe(answer)
    await flushPromises()
    expect(document.querySelector('.modal')).toBeNull()
  })
})
