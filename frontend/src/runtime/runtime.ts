// One page's runtime: the bridge, backend events, the window operations and
// the network table, over whichever transport the page was opened with.

import { makeBridge, type Bridge } from './bridge';
import { EventHub, type EventCallback } from './events';
import { httpTransport, type HttpHost } from './http_transport';
import { webKitTransport, webView2Transport, type WebKitHost, type WebView2Host } from './native_transport';
import { readNetwork, type Network } from './network';
import type { EventSink, Transport } from './transport';

// The window, as far as the runtime uses it.
export interface RuntimeHost extends HttpHost {
  chrome?: { webview?: WebView2Host };
  webkit?: { messageHandlers?: { shell?: WebKitHost } };
  __tarnholtReceive?: (message: unknown) => void;
  __TARNHOLT_NETWORK__?: unknown;
}

export interface Runtime {
  app: { Bridge: Bridge };
  on(event: string, callback: EventCallback): () => void;
  minimise(): Promise<void>;
  quit(): Promise<void>;
  openExternal(url: string): Promise<void>;
  network: Readonly<Network>;
}

// Each native shell injects its own object before the page loads; the HTTP
// form is what is left in a plain browser.
export function pickTransport(host: RuntimeHost, deliver: EventSink): Transport {
  const webview = host.chrome?.webview;
  if (webview) return webView2Transport(webview, deliver);
  const shell = host.webkit?.messageHandlers?.shell;
  if (shell) return webKitTransport(shell, host, deliver);
  return httpTransport(host, deliver);
}

export interface PageRuntime extends Runtime {
  // Starts moving the window on a press the page marked as a drag area.
  dragWindow(): void;
}

export function createRuntime(host: RuntimeHost): PageRuntime {
  const hub = new EventHub();
  let transport: Transport | undefined;
  const use = (): Transport => (transport ??= pickTransport(host, (event, values) => hub.deliver(event, values)));

  return {
    app: { Bridge: makeBridge((method, args) => use().call(method, args)) },
    on: (event, callback) => {
      use(); // events flow only once a transport listens
      return hub.subscribe(event, callback);
    },
    minimise: () => use().shell('minimise', []),
    quit: () => use().shell('quit', []),
    openExternal: (url) => use().shell('open', [url]),
    network: readNetwork(host.__TARNHOLT_NETWORK__),
    // A press that cannot move the window is not worth telling the page about.
    dragWindow: () => void use().shell('drag', []).catch(() => undefined),
  };
}
