import { isNumber, isPair, isRecord, isString, takeEach } from '../state/shape.js';

const isList = (value: unknown): value is unknown[] => Array.isArray(value);

// Finished games, standings and leaderboards, as the module keeps them. Games are stored once
// with every player's entry; each user reads them from their own side (their result, their
// rating change). Standings and leaderboards are what the module's rating job last wrote; here
// they are set as a whole.

export interface StoredPlayer {
  user_id: string;
  name: string;
  spectator?: boolean;
  // "left" when the player left before the end.
  done?: string;
  result?: { outcome: string };
  rating_delta?: number;
}

export interface StoredGame {
  game_id: string;
  status: string;
  started_at?: string;
  finished_at?: string;
  map_name: string;
  map_sha256: string;
  mode: string;
  queue?: string;
  outcome?: string;
  players: StoredPlayer[];
}

export interface Standing {
  queue: string;
  rating: number;
  rank: number;
  wins: number;
  losses: number;
  games: number;
}

export interface LeaderboardRecord {
  user_id: string;
  name: string;
  rank?: number;
  rating: number;
  games: number;
  wins: number;
  losses: number;
}

export const queues = ['1v1', '2v2'] as const;
export const leaderboardPageSize = 50;
const topMapCount = 5;

interface Entry {
  game: StoredGame;
  // Sort key: the start time, or the time the game was recorded when it has none.
  at: number;
  seq: number;
}

function timeOf(text: string | undefined): number | null {
  if (!text) return null;
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? null : ms;
}

export class StatsBook {
  private entries: Entry[] = [];
  private seq = 0;
  private standingsByUser = new Map<string, Standing[]>();
  private boards = new Map<string, LeaderboardRecord[]>();
  // Counts the changes, so that the state folder writes the part only after one.
  private changes = 0;

  currentSeason = 1;

  // Keeps a game; a game already kept under its id is replaced.
  record(game: StoredGame, now = Date.now()): void {
    this.changes++;
    this.entries = this.entries.filter((entry) => entry.game.game_id !== game.game_id);
    this.entries.push({ game: structuredClone(game), at: timeOf(game.started_at) ?? now, seq: this.seq++ });
  }

  // How many kept games started at or after `since` (ms).
  countSince(since: number): number {
    return this.entries.filter((entry) => entry.at >= since).length;
  }

  // The user's games, newest first, that started before `before` (ms; 0 for no bound).
  gamesOf(userId: string, before: number, limit: number): StoredGame[] {
    return this.entries
      .filter((entry) => entry.game.players.some((p) => p.user_id === userId) && (before === 0 || entry.at < before))
      .sort((a, b) => b.at - a.at || b.seq - a.seq)
      .slice(0, limit)
      .map((entry) => entry.game);
  }

  summaryOf(userId: string): Record<string, unknown> {
    let games = 0;
    let wins = 0;
    let losses = 0;
    let draws = 0;
    let seconds = 0;
    const maps = new Map<string, { map_sha256: string; map_name: string; games: number; wins: number }>();
    for (const { game } of this.entries) {
      const own = game.players.find((p) => p.user_id === userId);
      if (!own || own.spectator || game.status !== 'finished') continue;
      const outcome = own.done === 'left' ? 'loss' : own.result?.outcome;
      games++;
      if (outcome === 'win') wins++;
      else if (outcome === 'loss') losses++;
      else if (outcome === 'draw') draws++;
      const start = timeOf(game.started_at);
      const end = timeOf(game.finished_at);
      if (start !== null && end !== null && end > start) seconds += Math.round((end - start) / 1000);
      const map = maps.get(game.map_sha256) ?? { map_sha256: game.map_sha256, map_name: game.map_name, games: 0, wins: 0 };
      map.games++;
      if (outcome === 'win') map.wins++;
      maps.set(game.map_sha256, map);
    }
    const top = [...maps.values()].sort((a, b) => b.games - a.games).slice(0, topMapCount);
    return { games, wins, losses, draws, seconds, maps: top };
  }

  standingsOf(userId: string): Standing[] {
    return this.standingsByUser.get(userId) ?? [];
  }

  setStandings(userId: string, standings: Standing[]): void {
    this.changes++;
    this.standingsByUser.set(userId, structuredClone(standings));
  }

  // Season 0 means the current one.
  seasonOf(asked: number): number {
    return asked === 0 ? this.currentSeason : asked;
  }

  board(queue: string, season: number): LeaderboardRecord[] {
    return this.boards.get(`${queue}#${season}`) ?? [];
  }

  setBoard(queue: string, season: number, records: LeaderboardRecord[]): void {
    this.changes++;
    this.boards.set(`${queue}#${season}`, structuredClone(records));
    this.currentSeason = Math.max(this.currentSeason, season);
  }

  version(): string {
    return `${this.changes}:${this.currentSeason}`;
  }

  // The book as plain data, for the state folder.
  save(): unknown {
    return {
      entries: this.entries,
      seq: this.seq,
      standings: [...this.standingsByUser],
      boards: [...this.boards],
      currentSeason: this.currentSeason,
    };
  }

  // The book of the state folder in place of this one; answers how many entries did not read.
  restore(saved: unknown): number {
    if (!isRecord(saved) || !Array.isArray(saved.entries) || !isNumber(saved.seq) || !isNumber(saved.currentSeason)) throw new Error('not a statistics book');
    if (!Array.isArray(saved.standings) || !Array.isArray(saved.boards)) throw new Error('not a statistics book');
    this.clear();
    this.seq = saved.seq;
    this.currentSeason = saved.currentSeason;
    const isEntry = (entry: unknown): entry is Entry =>
      isRecord(entry) && isNumber(entry.at) && isNumber(entry.seq) && isRecord(entry.game) && isString(entry.game.game_id) && Array.isArray(entry.game.players) &&
      entry.game.players.every((p) => isRecord(p) && isString(p.user_id));
    return (
      takeEach(saved.entries, (entry) => isEntry(entry) && this.entries.push(entry) > 0) +
      takeEach(saved.standings, (pair) => isPair(pair, isList) && this.standingsByUser.set(pair[0], pair[1] as Standing[]) !== undefined) +
      takeEach(saved.boards, (pair) => isPair(pair, isList) && this.boards.set(pair[0], pair[1] as LeaderboardRecord[]) !== undefined)
    );
  }

  clear(): void {
    this.changes++;
    this.entries = [];
    this.standingsByUser.clear();
    this.boards.clear();
    this.currentSeason = 1;
  }
}
