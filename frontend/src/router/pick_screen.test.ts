import { describe, expect, it } from 'vitest';
import type { RootState } from '../state/app_context';
import { pickScreen, type Screen } from './pick_screen';

const noAuto = { need_update: false, auto_auth_username: '' };
const withAuto = { need_update: false, auto_auth_username: 'demo' };
const ready = { name: 'demo', needMfa: false, mcAuthDone: true };
const catalogue = { list: [{ id: 'vale', name: 'Vale' }], loading: false };
const empty = { list: [], loading: false };

describe('pickScreen', () => {
  it.each<[string, RootState, Screen]>([
    ['no start-up answer yet', { clients: catalogue, user: ready }, { kind: 'launch-info' }],
    [
      'an update due beats everything',
      { launch: { need_update: true, auto_auth_username: 'demo' }, justLaunched: true, user: ready, clients: catalogue },
      { kind: 'launcher-update' },
    ],
    [
      'an unsettled automatic sign-in',
      { launch: withAuto, justLaunched: true, user: ready, clients: catalogue },
      { kind: 'auto-auth', name: 'demo', origin: 'launch' },
    ],
    ['nobody to sign in automatically', { launch: noAuto, justLaunched: true, clients: empty }, { kind: 'login' }],
    ['automatic sign-in settled without a user', { launch: withAuto, justLaunched: false, clients: empty }, { kind: 'login' }],
    [
      'a two-step code awaited',
      { launch: noAuto, user: { name: 'guard', needMfa: true }, clients: empty },
      { kind: 'two-step' },
    ],
    [
      'a chosen account not yet authorised',
      { launch: withAuto, justLaunched: false, user: { name: 'other' }, clients: empty },
      { kind: 'auto-auth', name: 'other', origin: 'user' },
    ],
    [
      'a failed catalogue load',
      { launch: noAuto, user: ready, clients: { list: [], loading: false, error: 'no client urls' } },
      { kind: 'clients-error', error: 'no client urls' },
    ],
    ['a catalogue loading', { launch: noAuto, user: ready, clients: { list: [], loading: true } }, { kind: 'loading' }],
    ['an empty catalogue', { launch: noAuto, user: ready, clients: empty }, { kind: 'loading' }],
    ['a loaded catalogue', { launch: noAuto, user: ready, clients: catalogue }, { kind: 'main' }],
  ])('%s', (_, state, expected) => {
    expect(pickScreen(state)).toEqual(expected);
  });
});
