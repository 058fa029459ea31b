// A stand-in for the page runtime in the dialogs' tests:
//   vi.mock('../runtime', () => import('./fake_runtime'));
// Every bridge method is a mock the test programs; addresses are fixed.

import { vi } from 'vitest';
import type { Bridge } from '../runtime/bridge';
import type { Network } from '../runtime/network';

type FakeBridge = { [Method in keyof Bridge]: ReturnType<typeof vi.fn<Bridge[Method]>> };

const methods: (keyof Bridge)[] = [
  'AppLoad', 'LoginPageData', 'Login', 'LoginMfa', 'Auth', 'Logout', 'ForgetAccount', 'LoadClientList',
  'ClientRun', 'ClientRunCancel', 'ClientGetOptions', 'ClientSetOptions', 'ClientOpenDir', 'ClientState',
  'AppGetSettings', 'AppSetSettings', 'HttpReq', 'UpdateAndRestart',
];

export const app = {
  Bridge: Object.fromEntries(methods.map((method) => [method, vi.fn(() => Promise.resolve())])) as unknown as FakeBridge,
};

export const on = vi.fn(() => () => undefined);
export const minimise = vi.fn(() => Promise.resolve());
export const quit = vi.fn(() => Promise.resolve());
export const openExternal = vi.fn((_url: string) => Promise.resolve());

export const network: Network = {
  account_api: 'https://accounts.test',
  session_server: 'https://session.test',
  cdn: 'https://cdn.test',
  launcher_site: 'https://launcher.test',
  skin_service: 'https://skins.test',
  image_proxy: 'https://images.test',
  direct_image_host: 'https://direct.test',
  paste_service: 'https://paste.test',
  support_chat: 'https://chat.test',
  website: 'https://site.test',
  error_report_dsn: '',
};

export function resetFakeRuntime(): void {
  for (const method of methods) {
    app.Bridge[method].mockReset();
    app.Bridge[method].mockImplementation((() => Promise.resolve()) as never);
  }
  openExternal.mockClear();
}
