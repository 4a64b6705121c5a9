// The server configuration that GET /qelm/config answers. Fields the page does not know are
// passed through as they stand, so tests can set any of them.
export interface ServerConfig {
  min_launcher?: number;
  allowed_builds?: string[];
  oauth?: string[];
  google_client_id?: string;
  guest_enabled?: boolean;
  linked?: boolean;
  ranked_node?: string;
  [field: string]: unknown;
}

export function defaultConfig(firstNodeName: string): ServerConfig {
  return {
    min_launcher: 0,
    allowed_builds: [],
    oauth: [],
    guest_enabled: true,
    linked: false,
    ranked_node: firstNodeName,
  };
}
