// The message channel of the native window shells (WebView2, WebKitGTK). Both
// speak one format:
//   page → shell  {"id":7,"method":"Login","args":[...]}
//   shell → page  {"id":7,"ok":true,"result":...} | {"id":7,"ok":false,"error":"text"}
//   shell → page  {"event":"client:stop","data":[...]}
// Shell operations are calls to the reserved "shell:" methods.

import { backendError, backendResult, eventValues, type EventSink, type Transport } from './transport';

export interface WebView2Host {
  postMessage(message: unknown): void;
  addEventListener(type: 'message', listener: (event: { data: unknown }) => void): void;
}

export interface WebKitHost {
  postMessage(message: unknown): void;
}

interface Pending {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

// `post` sends one message's text; the caller routes every incoming message
// to the returned transport's receive().
export function nativeTransport(post: (text: string) => void, deliver: EventSink) {
  const pending = new Map<number, Pending>();
  let lastId = 0;

  const call = (method: string, args: unknown[]): Promise<unknown> =>
    new Promise((resolve, reject) => {
      const id = ++lastId;
      pending.set(id, { resolve, reject });
      try {
        post(JSON.stringify({ id, method, args }));
      } catch (error) {
        pending.delete(id);
        reject(error instanceof Error ? error : backendError(error));
      }
    });

  const receive = (message: unknown): void => {
    if (typeof message === 'string') {
      try {
        message = JSON.parse(message);
      } catch {
        return;
      }
    }
    if (typeof message !== 'object' || message === null) return;
    const m = message as Record<string, unknown>;
    if (typeof m.event === 'string') {
      deliver(m.event, eventValues(m.data));
      return;
    }
    if (typeof m.id !== 'number') return;
    const waiting = pending.get(m.id);
    if (!waiting) return;
    pending.delete(m.id);
    if (m.ok === true) waiting.resolve(backendResult(m.result));
    else waiting.reject(backendError(m.error));
  };

  const transport: Transport = {
    call,
    shell: async (operation, args) => {
      await call(`shell:${operation}`, args);
    },
  };
  return { transport, receive };
}

export function webView2Transport(webview: WebView2Host, deliver: EventSink): Transport {
  const { transport, receive } = nativeTransport((text) => webview.postMessage(text), deliver);
  // The shell posts JSON, so event.data arrives parsed.
  webview.addEventListener('message', (event) => receive(event.data));
  return transport;
}

// The shell delivers by evaluating `window.__tarnholtReceive(message)`.
export function webKitTransport(
  handler: WebKitHost,
  receiverHost: { __tarnholtReceive?: (message: unknown) => void },
  deliver: EventSink,
): Transport {
  const { transport, receive } = nativeTransport((text) => handler.postMessage(text), deliver);
  receiverHost.__tarnholtReceive = receive;
  return transport;
}
