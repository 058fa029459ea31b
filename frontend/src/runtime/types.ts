// The records the backend exchanges with the interface, keyed as the backend
// writes them.

export interface AppLoadResult {
  need_update: boolean;
  auto_auth_username: string;
}

export interface AppSettings {
  auto_login: boolean;
  close_on_game_start: boolean;
}

// A catalogue entry. The catalogue carries more than the interface reads, and
// screens pick what they need.
export interface Client extends Record<string, unknown> {
  id: string;
  name: string;
  client?: string;
  recommended_memory?: number;
  host?: string;
  port?: number;
  background?: string;
  description?: string;
  news_tag?: string;
  list_icon?: string;
  list_image?: string;
  // Lists may come as null from an entry that has none.
  badges?: { text: string; text_color: string }[] | null;
  links?: { text: string; icon: string; url: string }[] | null;
  switches?: { id?: string; name?: string; description?: string; enabled?: boolean; files?: string[] | null }[] | null;
}

export interface ClientListResponse {
  selected: string;
  list: Client[];
}

export interface HttpRequest {
  url: string;
  method?: string;
  headers?: Record<string, string>;
  body?: string;
}

export interface HttpResponse {
  body: string;
  code: number;
}

export interface LoginPageData {
  accounts: string[];
  last_account: string;
}

// Per-client game options; members the backend omits when empty are optional.
export interface ClientOptions extends Record<string, unknown> {
  memory?: number;
  full_screen?: boolean;
  width?: number;
  height?: number;
  java_args?: string;
  disable_auto_join?: boolean;
  switches?: Record<string, boolean>;
}

export interface ClientOptionsDialog {
  config_options: ClientOptions;
  max_ram: number;
  has_client_path: boolean;
}

// The data of a "client:stop" event after a game ended badly.
export interface ClientStopError {
  message: string;
  sentry_event_id: string;
  log: string;
}

export interface ResultAuth {
  username: string;
  status: string;
  message: string;
}

export interface ClientState {
  client: string;
  state: string;
  download_bytes: number;
  downloaded_bytes: number;
}
