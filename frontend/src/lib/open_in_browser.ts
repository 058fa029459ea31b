// Opens an address in the system browser. The player pressed a link and sees
// the browser come up or not; a failure has nothing more to tell them, so it
// only goes to the log.

import { openExternal } from '../runtime';

export function openInBrowser(address: string): void {
  openExternal(address).catch((reason: unknown) => {
    console.warn(`Could not open ${address} in the browser:`, reason);
  });
}
