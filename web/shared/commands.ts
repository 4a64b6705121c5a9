// Every native command the page may invoke, with its arguments and its result, as the
// native dispatcher's table has them. A misspelt name, a missing key or a wrong result
// type fails the type check. Byte arrays are Uint8Array both ways; null is no value.

export interface StatusReport {
  executable: boolean
  retail: boolean
  detail: string | null
  engine_path: string | null
  engine_bundled: boolean
  /** A tray host shows the launcher's icon; without one, hiding to the tray minimizes. */
  tray_hosted: boolean
}

export interface TrayLabels {
  status: string
  open: string
  search: string | null
  quit: string
}

type None = Record<string, never>

export interface Commands {
  qelm_status: { args: None; result: StatusReport }
  qelm_set_retail: { args: { path: string }; result: boolean }
  qelm_detect_retail: { args: None; result: string | null }
  qelm_engine_log: { args: { lines: number }; result: string }
  qelm_open_logs: { args: None; result: null }
  qelm_open_url: { args: { url: string }; result: null }
  qelm_read_dropped_map: { args: { path: string }; result: Uint8Array }
  qelm_page_ready: { args: None; result: null }
  qelm_show: { args: None; result: null }
  qelm_hide: { args: None; result: null }
  qelm_minimize: { args: None; result: null }
  qelm_toggle_maximize: { args: None; result: null }
  qelm_attention: { args: { urgent: boolean }; result: null }
  qelm_notify: { args: { title: string; body: string }; result: null }
  qelm_set_tray: { args: { labels: TrayLabels }; result: null }
  qelm_quit: { args: None; result: null }
  qelm_autostart: { args: { enabled?: boolean | null }; result: boolean }
  qelm_update_fetch: { args: None; result: string | null }
  qelm_update_install: { args: None; result: null }
  qelm_build_identity: { args: None; result: string }
  qelm_has_map: { args: { sha256: string }; result: boolean }
  qelm_install_map: { args: { sha256: string; bytes: Uint8Array }; result: null }
  qelm_read_map: { args: { sha256: string }; result: Uint8Array | null }
  qelm_spawn: { args: { spawnIni: string; scenario: string; mapSha256: string; gameId: string }; result: null }
  qelm_play: { args: None; result: null }
  qelm_read_settings: { args: None; result: Uint8Array | null }
  qelm_write_settings: { args: { bytes: Uint8Array }; result: null }
  qelm_play_replay: { args: { mapSha256: string; data: Uint8Array }; result: null }
  qelm_kill: { args: None; result: null }
  qelm_save_file: { args: { name: string; bytes: Uint8Array }; result: boolean }
  qelm_configure: { args: { kind: string }; result: null }
  qelm_probe: { args: None; result: string }
  qelm_read_replay: { args: { gameId: string }; result: Uint8Array | null }
}

export type CommandName = keyof Commands
export type CommandArgs<K extends CommandName> = Commands[K]['args']
export type CommandResult<K extends CommandName> = Commands[K]['result']
