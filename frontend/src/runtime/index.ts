// The page runtime every screen uses: the backend's methods under app.Bridge,
// backend events, the window operations and the network's base addresses.

import { installPageBehaviour } from './page_behaviour';
import { createRuntime, type RuntimeHost } from './runtime';

const runtime = createRuntime(window as unknown as RuntimeHost);
installPageBehaviour(document, { drag: runtime.dragWindow });

export const app = runtime.app;
export const on = runtime.on;
export const minimise = runtime.minimise;
export const quit = runtime.quit;
export const openExternal = runtime.openExternal;
export const network = runtime.network;

export type { Bridge } from './bridge';
export type { EventCallback } from './events';
export type { Network } from './network';
export type * from './types';
