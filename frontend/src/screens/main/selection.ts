import type { Client } from '../../runtime';

export interface Selection {
  current?: Client;
  previous?: Client;
}

// Choosing an entry opens it; choosing none leaves a client page for the list
// and, from the list, goes back to the page shown last (if there was one).
export function select(selection: Selection, entry: Client | undefined): Selection {
  const show = entry ?? (selection.current ? undefined : selection.previous);
  return { current: show, previous: selection.current };
}
