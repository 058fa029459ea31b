// The loopback HTTP form served by tarnholt-serve: calls and shell operations
// are POSTs carrying the page's token, events arrive on one event stream.

import { backendError, backendResult, eventValues, type EventSink, type Transport } from './transport';

export interface FetchResponse {
  status: number;
  text(): Promise<string>;
}

export interface EventStream {
  onmessage: ((event: { data: unknown }) => void) | null;
}

export interface HttpHost {
  location: { search: string };
  sessionStorage?: { getItem(key: string): string | null; setItem(key: string, value: string): void };
  fetch(url: string, init: { method: string; headers: Record<string, string>; body?: string }): Promise<FetchResponse>;
  EventSource: new (url: string) => EventStream;
}

const tokenKey = 'tarnholt.bridgeToken';

// The server hands the token over in the page address once; a reload of the
// bare address must still find it.
export function bridgeToken(host: HttpHost): string {
  const fromAddress = new URLSearchParams(host.location.search).get('token');
  try {
    if (fromAddress) host.sessionStorage?.setItem(tokenKey, fromAddress);
    else return host.sessionStorage?.getItem(tokenKey) ?? '';
  } catch {
    // Storage can be switched off; the address still serves this load.
  }
  return fromAddress ?? '';
}

export function httpTransport(host: HttpHost, deliver: EventSink): Transport {
  const token = bridgeToken(host);

  const events = new host.EventSource(`/bridge/events?token=${encodeURIComponent(token)}`);
  events.onmessage = (event) => {
    let message: unknown;
    try {
      message = JSON.parse(String(event.data));
    } catch {
      return;
    }
    if (typeof message !== 'object' || message === null) return;
    const m = message as Record<string, unknown>;
    if (typeof m.event === 'string') deliver(m.event, eventValues(m.data));
  };

  // Every answer is {"ok":true,"result":...} or {"ok":false,"error":"..."},
  // whatever the status; anything else (a 403 page, say) is reported by status.
  const post = async (path: string, body?: unknown): Promise<unknown> => {
    const headers: Record<string, string> = { 'X-Bridge-Token': token };
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const response = await host.fetch(path, {
      method: 'POST',
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    let answer: unknown;
    try {
      answer = JSON.parse(text);
    } catch {
      answer = undefined;
    }
    if (typeof answer === 'object' && answer !== null && typeof (answer as { ok?: unknown }).ok === 'boolean') {
      const a = answer as { ok: boolean; result?: unknown; error?: unknown };
      if (a.ok) return backendResult(a.result ?? null);
      throw backendError(a.error);
    }
    throw new Error(`${path} answered HTTP ${response.status}`);
  };

  return {
    call: (method, args) => post('/bridge/call', { method, args }),
    shell: async (operation, args) => {
      switch (operation) {
        case 'minimise':
        case 'quit':
          await post(`/shell/${operation}`);
          return;
        case 'open':
          await post('/shell/open', { url: args[0] });
          return;
        case 'drag':
          return; // a browser tab has no window of ours to move
      }
    },
  };
}
