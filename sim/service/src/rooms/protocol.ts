// The room match protocol as the module speaks it: op codes, records and the codes it refuses with.

export const Op = {
  Settings: 1,
  Slot: 2,
  SlotConfig: 3,
  Ready: 4,
  MapStatus: 5,
  Kick: 6,
  TransferHost: 7,
  Start: 8,
  Chat: 9,
  Sync: 10,
  TakeSlot: 11,
  Leave: 12,
  Spectate: 13,
  RelayLatency: 14,
  State: 100,
  ChatMessage: 102,
  StartRejected: 104,
  GameStarted: 105,
  GameEnded: 106,
  Error: 107,
  RoomClosed: 108,
  Kicked: 109,
} as const;

export type Phase = 'open' | 'connecting' | 'playing' | 'closed';
export type SlotKind = 'human' | 'ai' | 'open' | 'closed';

export interface MapRecord {
  sha256: string;
  name: string;
  byte_length: number;
  players: number;
  official: boolean;
  width: number;
  height: number;
  theater: string;
  game_modes: string[];
  coop_ais: number;
  coop_players: number[];
  coop_enemies: number;
}

export interface RoomOptions {
  game_speed: number;
  credits: number;
  unit_count: number;
  tech_level: number;
  coop_difficulty: number;
  [toggle: string]: number | boolean;
}

export interface Seat {
  kind: SlotKind;
  user_id?: string;
  name?: string;
  country: number;
  color: number;
  team: number;
  start: number;
  difficulty?: number;
}

export interface ChatLine {
  at: number;
  user_id: string;
  name: string;
  text: string;
  system?: string;
}

export const optionToggles = [
  'short_game',
  'bases',
  'bridge_destroy',
  'superweapons',
  'build_off_ally',
  'crates',
  'mcv_redeploy',
  'fog_of_war',
  'multi_engineer',
  'harvester_truce',
  'allies_allowed',
] as const;

export const creditChoices = [2500, 5000, 7500, 10000, 15000, 20000, 30000, 50000, 100000];

export function defaultOptions(): RoomOptions {
  return {
    game_speed: 1,
    credits: 10000,
    unit_count: 0,
    tech_level: 10,
    coop_difficulty: 1,
    short_game: true,
    bases: true,
    bridge_destroy: true,
    superweapons: true,
    build_off_ally: true,
    crates: true,
    mcv_redeploy: true,
    fog_of_war: false,
    multi_engineer: false,
    harvester_truce: false,
    allies_allowed: true,
  };
}

// Codes the room answers refusals with (as `Error.code`, or as the reason of a refused join).
export const RoomCode = {
  password: 'room_password',
  full: 'room_full',
  kicked: 'room_kicked',
  alreadyJoined: 'already_joined',
  locked: 'room_locked',
  spectatorsFull: 'spectators_full',
  buildMismatch: 'build_mismatch',
  mapMismatch: 'map_mismatch',
  staleRevision: 'stale_revision',
  colorTaken: 'color_taken',
  startTaken: 'start_taken',
  invalidSlot: 'invalid_slot',
  invalidOptions: 'invalid_options',
  invalidMode: 'invalid_mode',
  invalidRoom: 'invalid_room',
  invalidName: 'invalid_name',
  notInRoom: 'not_in_room',
  invalidChat: 'invalid_chat',
  muted: 'muted',
  invalidLatency: 'invalid_latency',
  forbidden: 'forbidden',
  invalidRequest: 'invalid_request',
} as const;

/** Everyone in a room: seated humans, AIs and spectators. */
export const maxRoomParticipants = 30;
export const chatLimit = 200;
export const maxChatBytes = 2048;
