import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Client } from '../../runtime';

vi.mock('../../runtime', async () => (await import('./test_support')).fakeRuntime);
vi.mock('../../dialogs/AccountMenu', () => ({
  AccountMenu: (props: { name: string }) => <div data-testid="account-menu">{props.name}</div>,
}));
vi.mock('./ClientPage', () => ({
  ClientPage: (props: { client: Client }) => <div data-testid="client-page">{props.client.id}</div>,
}));

import { MainScreen } from './MainScreen';
import { select, type Selection } from './selection';
import { clientState, entry, renderWithApp, resetRuntime } from './test_support';

const vale = entry('vale');
const ember = entry('ember', { badges: [{ text: 'NEW', text_color: 'warning' }, { text: 'beta', text_color: '' }] });
const isle = entry('isle');

describe('select', () => {
  it.each<[string, Selection, Client | undefined, Selection]>([
    ['an entry from the list opens it', {}, vale, { current: vale, previous: undefined }],
    ['another entry replaces the page', { current: vale }, ember, { current: ember, previous: vale }],
    ['none from a page goes to the list', { current: vale, previous: ember }, undefined, { current: undefined, previous: vale }],
    ['none from the list returns to the last page', { previous: vale }, undefined, { current: vale, previous: undefined }],
    ['none before any page keeps the list', {}, undefined, { current: undefined, previous: undefined }],
  ])('%s', (_, before, chosen, after) => {
    expect(select(before, chosen)).toEqual(after);
  });
});

describe('MainScreen', () => {
  beforeEach(() => {
    resetRuntime();
    vi.useFakeTimers();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  const page = () => screen.queryByTestId('client-page')?.textContent;
  const menu = () => fireEvent.click(screen.getByRole('button', { name: 'Меню' }));
  const settle = () => act(() => vi.advanceTimersByTime(200));

  function renderMain(preselect?: string) {
    return renderWithApp(<MainScreen />, {
      user: { name: 'demo', mcAuthDone: true },
      clients: { list: [vale, ember, isle], loading: false, preselect },
      clientState: clientState('ember', 'downloading', 10, 1),
    });
  }

  it('opens the preselected entry first, with the account menu for the user', () => {
    renderMain('ember');
    expect(page()).toBe('ember');
    expect(screen.getByTestId('account-menu').textContent).toBe('demo');
  });

  it('goes from the list to a page and back with the menu button', () => {
    const rendered = renderMain();
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Выберите игру');

    menu(); // nothing was shown yet: the list stays
    settle();
    expect(page()).toBeUndefined();

    fireEvent.click(screen.getByText('Name isle'));
    expect(rendered.root().clients.preselect).toBe('isle');
    // The list fades out before the page comes in.
    expect(page()).toBeUndefined();
    settle();
    expect(page()).toBe('isle');

    menu();
    settle();
    expect(page()).toBeUndefined();
    menu();
    settle();
    expect(page()).toBe('isle');
  });

  it('draws one card per entry with its badges, and marks the busy one', () => {
    renderMain();
    const cards = [...document.querySelectorAll('.client-card')];
    expect(cards.map((card) => card.querySelector('.fw-bold')?.textContent)).toEqual(['Name vale', 'Name ember', 'Name isle']);
    expect([...cards[1].querySelectorAll('.badge')].map((b) => b.className)).toEqual(['badge bg-dark text-warning', 'badge bg-dark']);
    expect(cards[0].querySelector('.badge')).toBeNull();
    expect(cards.map((card) => card.querySelector('.spinner-grow.text-success') !== null)).toEqual([false, true, false]);
    expect(cards[0].querySelector('img')?.getAttribute('src')).toBe(
      'https://proxy.example/?w=600&fit=inside&we&output=webp&url=https%3A%2F%2Fcdn.example%2Fvale.png',
    );
  });
});
