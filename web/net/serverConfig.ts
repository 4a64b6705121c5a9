/** The service's configuration (GET /qelm/config), as the page uses it. */
export interface ServerConfig {
  min_launcher?: number
  allowed_builds?: string[]
  oauth?: string[]
  google_client_id?: string
  guest_enabled?: boolean
  linked?: boolean
  ranked_node?: string
}
