import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Client, ClientOptionsDialog } from '../runtime';
import { app, resetFakeRuntime } from './fake_runtime';
import { ClientOptionsModal } from './ClientOptionsModal';
import { featureSwitches } from './feature_switches';

vi.mock('../runtime', () => import('./fake_runtime'));
// Read on every draw of the dialog, so its calls count the draws.
vi.mock('./feature_switches', async (original) => {
  const actual = await original<typeof import('./feature_switches')>();
  return { ...actual, featureSwitches: vi.fn(actual.featureSwitches) };
});

const vale: Client = {
  id: 'vale',
  name: 'Vale',
  recommended_memory: 2048,
  switches: [
    { id: 'shaders', name: 'Шейдеры', description: 'Красиво, но медленно', enabled: false },
    { id: 'music', name: 'Музыка', description: 'Фоновая музыка', enabled: true },
  ],
};

function answer(overrides: Partial<ClientOptionsDialog> = {}): ClientOptionsDialog {
  return {
    config_options: { memory: 3072, full_screen: false, java_args: '-Xss2m' },
    max_ram: 8192,
    has_client_path: true,
    ...overrides,
  };
}

async function open(dialog = answer(), client = vale) {
  app.Bridge.ClientGetOptions.mockResolvedValue(dialog);
  const setShow = vi.fn();
  const view = render(<ClientOptionsModal client={client} show setShow={setShow} />);
  await screen.findByText(`Параметры ${client.name}`);
  return { setShow, view };
}

const apply = () => fireEvent.click(screen.getByRole('button', { name: 'Применить' }));
const sentOptions = () => app.Bridge.ClientSetOptions.mock.calls.map(([, options]) => options);

beforeEach(resetFakeRuntime);
afterEach(cleanup);

describe('ClientOptionsModal', () => {
  it('asks the backend for the entry each time it is shown and shows nothing before the answer', async () => {
    let resolve!: (dialog: ClientOptionsDialog) => void;
    app.Bridge.ClientGetOptions.mockReturnValue(new Promise((r) => (resolve = r)));
    const { rerender } = render(<ClientOptionsModal client={vale} show setShow={() => undefined} />);
    expect(app.Bridge.ClientGetOptions).toHaveBeenCalledWith('vale');
    expect(screen.queryByRole('dialog')).toBeNull();
    resolve(answer());
    expect(await screen.findByRole('dialog')).toHaveProperty('className', expect.stringContaining('glass-modal'));

    rerender(<ClientOptionsModal client={vale} show={false} setShow={() => undefined} />);
    app.Bridge.ClientGetOptions.mockResolvedValue(answer());
    rerender(<ClientOptionsModal client={vale} show setShow={() => undefined} />);
    expect(app.Bridge.ClientGetOptions).toHaveBeenCalledTimes(2);
  });

  it('a new opening never shows the edits of the last one, not even for a frame', async () => {
    const { view } = await open();
    fireEvent.change(document.getElementById('java_args')!, { target: { value: '-Dedited=1' } });
    fireEvent.click(screen.getByRole('button', { name: 'Отмена' }));
    view.rerender(<ClientOptionsModal client={vale} show={false} setShow={() => undefined} />);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    let resolve!: (dialog: ClientOptionsDialog) => void;
    app.Bridge.ClientGetOptions.mockReturnValue(new Promise((r) => (resolve = r)));
    view.rerender(<ClientOptionsModal client={vale} show setShow={() => undefined} />);
    expect(screen.queryByDisplayValue('-Dedited=1')).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();
    resolve(answer());
    expect(await screen.findByDisplayValue('-Xss2m')).toBeTruthy();
  });

  it('applying without a change sends the options exactly as loaded, once, and closes', async () => {
    const dialog = answer({ config_options: { memory: 3072, full_screen: true, switches: { music: false } } });
    const { setShow } = await open(dialog);
    apply();
    expect(app.Bridge.ClientSetOptions).toHaveBeenCalledTimes(1);
    expect(app.Bridge.ClientSetOptions).toHaveBeenCalledWith('vale', dialog.config_options);
    expect(setShow).toHaveBeenCalledWith(false);
  });

  it('sends every edited field', async () => {
    await open();
    fireEvent.change(screen.getByLabelText(/Оперативная память/), { target: { value: '4096' } });
    fireEvent.change(screen.getByLabelText('Ширина'), { target: { value: '1280' } });
    fireEvent.change(screen.getByLabelText('Высота'), { target: { value: '720' } });
    fireEvent.click(screen.getByLabelText('Полноэкранный режим'));
    fireEvent.click(screen.getByLabelText('Отключить автоматический вход на сервер'));
    fireEvent.change(screen.getByPlaceholderText('Если не знаете, что это, то не трогайте'), {
      target: { value: '-XX:+UseG1GC' },
    });
    apply();
    expect(sentOptions()).toEqual([
      {
        memory: 4096,
        width: 1280,
        height: 720,
        full_screen: true,
        disable_auto_join: true,
        java_args: '-XX:+UseG1GC',
      },
    ]);
  });

  it('shows a width or height of 0 as an empty "авто" field, and an emptied field means 0', async () => {
    await open(answer({ config_options: { memory: 2048, full_screen: false, width: 0, height: 900 } }));
    const width = screen.getByLabelText('Ширина') as HTMLInputElement;
    const height = screen.getByLabelText('Высота') as HTMLInputElement;
    expect([width.value, width.placeholder]).toEqual(['', 'авто']);
    expect(height.value).toBe('900');
    fireEvent.change(height, { target: { value: '' } });
    expect(height.value).toBe('');
    apply();
    expect(sentOptions()[0]).toMatchObject({ width: 0, height: 0 });
  });

  it('sends only the features that differ from the catalogue defaults', async () => {
    await open();
    const shaders = screen.getByLabelText('Шейдеры') as HTMLInputElement;
    const music = screen.getByLabelText('Музыка') as HTMLInputElement;
    expect([shaders.id, shaders.checked, music.id, music.checked]).toEqual(['switch0', false, 'switch1', true]);

    fireEvent.click(shaders); // on: differs from the default
    fireEvent.click(music); // off: differs
    fireEvent.click(music); // on again: back to the default, so dropped
    expect([shaders.checked, music.checked]).toEqual([true, true]);
    apply();
    expect(sentOptions()[0].switches).toEqual({ shaders: true });
  });

  it('a feature toggled away from its default and back leaves no switches at all', async () => {
    await open();
    fireEvent.click(screen.getByLabelText('Шейдеры'));
    fireEvent.click(screen.getByLabelText('Шейдеры'));
    apply();
    expect(sentOptions()[0]).not.toHaveProperty('switches');
  });

  it.each([
    ['close button', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
    ['"Отмена"', () => fireEvent.click(screen.getByRole('button', { name: 'Отмена' }))],
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape', code: 'Escape', keyCode: 27 })],
    ['a click beside it', () => fireEvent.click(screen.getByRole('dialog'))],
  ])('closing by %s applies nothing', async (_, closeIt) => {
    const { setShow } = await open();
    fireEvent.click(screen.getByLabelText('Полноэкранный режим'));
    closeIt();
    expect(setShow).toHaveBeenCalledWith(false);
    expect(app.Bridge.ClientSetOptions).not.toHaveBeenCalled();
  });

  it.each([
    [true, true],
    [false, false],
  ])('with has_client_path %s the folder button is shown: %s', async (hasPath, shown) => {
    await open(answer({ has_client_path: hasPath }));
    const folder = screen.queryByRole('button', { name: 'Папка клиента' });
    expect(folder !== null).toBe(shown);
    if (folder) {
      fireEvent.click(folder);
      expect(app.Bridge.ClientOpenDir).toHaveBeenCalledWith('vale');
    }
  });

  it('an entry without features has no feature section', async () => {
    await open(answer(), { id: 'isle', name: 'Isle' });
    expect(screen.queryByRole('separator')).toBeNull();
    expect(document.getElementById('switch0')).toBeNull();
  });

  it('shows nothing and hands the shown flag back when the options cannot be read', async () => {
    app.Bridge.ClientGetOptions.mockRejectedValue(new Error('no client vale'));
    const setShow = vi.fn();
    render(<ClientOptionsModal client={vale} show setShow={setShow} />);
    await waitFor(() => expect(setShow).toHaveBeenCalledWith(false));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('is drawn again only when its own inputs change', async () => {
    const { view } = await open();
    const draws = () => vi.mocked(featureSwitches).mock.calls.length;
    const before = draws();
    // A poll redraws the page around it with an equal (but new) entry and a new setter.
    view.rerender(<ClientOptionsModal client={{ ...vale }} show setShow={vi.fn()} />);
    expect(draws()).toBe(before);
    view.rerender(<ClientOptionsModal client={{ ...vale, name: 'Vale II' }} show setShow={vi.fn()} />);
    expect(draws()).toBeGreaterThan(before);
    expect(screen.getByText('Параметры Vale II')).toBeTruthy();
  });
});
