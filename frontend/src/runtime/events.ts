// Backend events fanned out to the page's subscribers.

export type EventCallback = (...values: unknown[]) => void;

export class EventHub {
  private readonly subscribers = new Map<string, Set<{ callback: EventCallback }>>();

  // Each call is its own subscription, even for a callback already subscribed.
  subscribe(event: string, callback: EventCallback): () => void {
    let set = this.subscribers.get(event);
    if (!set) {
      set = new Set();
      this.subscribers.set(event, set);
    }
    const entry = { callback };
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  deliver(event: string, values: unknown[]): void {
    const set = this.subscribers.get(event);
    if (!set) return;
    // As with DOM listeners: one subscribed during delivery waits for the next
    // event, one removed during delivery is not called.
    for (const entry of [...set]) {
      if (!set.has(entry)) continue;
      try {
        entry.callback(...values);
      } catch (error) {
        // One failing screen must not starve the others; the error still
        // surfaces as an uncaught one.
        setTimeout(() => {
          throw error;
        });
      }
    }
  }
}
