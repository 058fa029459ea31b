// How the page reaches the backend: a native window's message channel or, in
// a browser served by tarnholt-serve, HTTP. The runtime uses one per page.

export type ShellOperation = 'minimise' | 'quit' | 'open' | 'drag';

export type EventSink = (event: string, values: unknown[]) => void;

export interface Transport {
  // Resolves with the backend's result (undefined for none); rejects with an
  // Error carrying the backend's error text.
  call(method: string, args: unknown[]): Promise<unknown>;
  // A transport without a window of its own ignores 'drag'.
  shell(operation: ShellOperation, args: unknown[]): Promise<void>;
}

// A backend error text as the page sees it.
export function backendError(text: unknown): Error {
  return new Error(typeof text === 'string' ? text : String(text));
}

// The backend says "no result" with null.
export function backendResult(result: unknown): unknown {
  return result === null ? undefined : result;
}

// Event data is a JSON array of values; anything else carries none.
export function eventValues(data: unknown): unknown[] {
  return Array.isArray(data) ? data : [];
}
