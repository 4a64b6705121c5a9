// How the result panel presents a finished game.
import { ratingText, type GameRecord, type Outcome } from '../stats/records'

export type ResultColour = 'win' | 'loss' | 'other'

export function resultColour(outcome: Outcome): ResultColour {
  if (outcome === 'win') return 'win'
  if (outcome === 'loss' || outcome === 'left') return 'loss'
  return 'other'
}

/** The rating change's text; empty when no rating changed. */
export function resultRating(record: GameRecord): string {
  return record.rating_delta === undefined || record.rating_delta === null ? '' : ratingText(record.rating_delta)
}

export type PrimaryAction = { label: string; to: { name: string; params?: Record<string, string> }; search: string }

/** Play again for a matchmade game (searching its queue), else back to the room or the lobby. */
export function primaryAction(record: GameRecord, roomId: string): PrimaryAction {
  if (record.queue) return { label: 'desk.result.again', to: { name: 'lobby' }, search: record.queue }
  if (roomId) return { label: 'desk.result.backToRoom', to: { name: 'room', params: { id: roomId } }, search: '' }
  return { label: 'desk.result.backToLobby', to: { name: 'lobby' }, search: '' }
}
