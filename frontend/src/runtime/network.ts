// The network's base addresses, injected by the front before any page script
// runs. The interface takes every outside address from here.

export interface Network {
  account_api: string;
  session_server: string;
  cdn: string;
  launcher_site: string;
  skin_service: string;
  image_proxy: string;
  direct_image_host: string;
  paste_service: string;
  support_chat: string;
  website: string;
  error_report_dsn: string;
}

const networkKeys: readonly (keyof Network)[] = [
  'account_api',
  'session_server',
  'cdn',
  'launcher_site',
  'skin_service',
  'image_proxy',
  'direct_image_host',
  'paste_service',
  'support_chat',
  'website',
  'error_report_dsn',
];

export function readNetwork(injected: unknown): Readonly<Network> {
  const source = (typeof injected === 'object' && injected !== null ? injected : {}) as Record<string, unknown>;
  const network = {} as Network;
  for (const key of networkKeys) {
    const value = source[key];
    network[key] = typeof value === 'string' ? value : '';
  }
  return Object.freeze(network);
}
