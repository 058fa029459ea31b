// A minimal page proving the path from the backend to the window, until the
// real interface takes its place.

import './main.css';
import { app, minimise, network, on, openExternal, quit } from './runtime';

declare global {
  interface Window {
    // For end-to-end tests that drive the runtime directly.
    __tarnholtRuntime?: unknown;
  }
}

window.__tarnholtRuntime = { app, on, minimise, quit, openExternal, network };

function element<K extends keyof HTMLElementTagNameMap>(tag: K, props: Partial<HTMLElementTagNameMap[K]> = {}) {
  return Object.assign(document.createElement(tag), props);
}

function control(className: string, glyph: string, title: string, action: () => Promise<void>) {
  const area = element('div', { className: `control ${className}`, textContent: glyph, title });
  area.setAttribute('role', 'button');
  area.addEventListener('click', () => {
    action().catch((error: unknown) => console.error(`${title} failed:`, error));
  });
  return area;
}

const controls = element('div', { id: 'controls', className: 'no-drag d-flex' });
controls.append(control('minimise', '\u2013', 'Minimise', minimise), control('close', '\u00d7', 'Close', quit));

const appLoad = element('pre', { id: 'app-load', textContent: '\u2026' });

const shellRoot = element('div', { className: 'shell-root' });
shellRoot.append(controls, element('h1', { textContent: 'Tarnholt' }), appLoad);
document.getElementById('root')!.append(shellRoot);

app.Bridge.AppLoad().then(
  (result) => {
    appLoad.textContent = JSON.stringify(result);
  },
  (error: unknown) => {
    appLoad.textContent = error instanceof Error ? error.message : String(error);
  },
);
