// The map library's state: scope, sort, search and tag, the loaded page of maps, and the
// selection. Answers of superseded requests are dropped.
import { onBeforeUnmount, ref, shallowRef, watch } from 'vue'
import { useI18n } from 'vue-i18n'
import { codeOf } from '../../net/errors'
import { rpcApi } from '../../net/rpc'
import { useSessionStore } from '../../net/sessionStore'
import { useToastStore } from '../../shared/toastStore'
import { latestRequests } from './latest'
import type { MapRecord } from './records'
import { readMapList } from './recordReaders'
import { isolate } from '../../shared/isolate'

export const libraryScopes = ['all', 'official', 'player', 'mine'] as const
export const librarySorts = ['plays', 'newest', 'name', 'players'] as const
export type LibraryScope = (typeof libraryScopes)[number]
export type LibrarySort = (typeof librarySorts)[number]

/** What one library load asks for, besides the page. */
interface LibraryQuery {
  scope: string
  search: string
  mode: string
  sort: string
}

export const libraryPageSize = 24
export const searchDelayMs = 300

export function useMapLibrary() {
  const { t } = useI18n()
  const session = useSessionStore()
  const toast = useToastStore()

  const scope = ref<LibraryScope>('all')
  const sort = ref<LibrarySort>('plays')
  const search = ref('')
  const tag = ref('')
  const maps = ref<MapRecord[]>([])
  const total = ref(0)
  const loading = ref(false)
  const failed = ref(false)
  const selected = shallowRef<MapRecord | null>(null)
  /** The map a room is being created with. */
  const creating = shallowRef<MapRecord | null>(null)
  /** A digest to select once a load lists it (after an upload). */
  let selectWhenListed = ''
  /** Set while several filters change at once (after an upload), which makes one load. */
  let resetting = false
  const requests = latestRequests()
  let searchTimer: ReturnType<typeof setTimeout> | undefined
  /** The filters of the list on screen: "Load more" continues that list, whatever was typed since. */
  let shown: LibraryQuery | null = null

  function chosenQuery(): LibraryQuery {
    return { scope: scope.value === 'all' ? '' : scope.value, search: search.value.trim(), mode: tag.value, sort: sort.value }
  }

  async function load(more = false): Promise<void> {
    // One load at a time for "Load more", and only of a list on screen; a search typed meanwhile
    // still runs when its delay ends.
    if (more && (loading.value || !shown)) return
    if (!more) clearTimeout(searchTimer)
    const query = more && shown ? shown : chosenQuery()
    const current = requests.start()
    loading.value = true
    failed.value = false
    try {
      const answer = await rpcApi.mapLibrary(await session.current(), {
        ...query,
        offset: more ? maps.value.length : 0,
        limit: libraryPageSize,
      })
      if (!current()) return
      const { maps: page, total: listed } = readMapList(answer)
      shown = query
      maps.value = more ? [...maps.value, ...page] : page
      total.value = listed
      failed.value = false
      const waiting = selectWhenListed && maps.value.find((map) => map.sha256 === selectWhenListed)
      if (waiting) {
        selected.value = waiting
        selectWhenListed = ''
      }
    } catch (error) {
      if (!current()) return
      failed.value = true
      toast.show(t(`errors.${await codeOf(error)}`), 'error')
    } finally {
      if (current()) loading.value = false
    }
  }

  /** After an upload: show the user's newest maps with the new one selected. */
  function uploaded(map: MapRecord): void {
    toast.show(t('library.uploadDone', { name: isolate(map.name) }), 'success')
    selectWhenListed = map.sha256
    resetting = true
    scope.value = 'mine'
    sort.value = 'newest'
    search.value = ''
    resetting = false
    void load()
  }

  /** Opens the room creation with the selected map. */
  function createRoom(map: MapRecord): void {
    selected.value = null
    creating.value = map
  }

  watch([scope, sort, tag], () => resetting || void load(), { flush: 'sync' })
  watch(
    search,
    () => {
      if (resetting) return
      clearTimeout(searchTimer)
      searchTimer = setTimeout(() => void load(), searchDelayMs)
    },
    { flush: 'sync' },
  )
  onBeforeUnmount(() => clearTimeout(searchTimer))

  return { scope, sort, search, tag, maps, total, loading, failed, selected, creating, load, uploaded, createRoom }
}
