import './styles';
import { createRoot } from 'react-dom/client';
import { installPageHandlers } from './components/page_handlers';
import { WindowControls } from './components/WindowControls';
import { ScreenRouter } from './router/ScreenRouter';
import { app, minimise, network, on, openExternal, quit } from './runtime';
import { RootStateProvider } from './state/RootStateProvider';

declare global {
  interface Window {
    // Set by a shell started for automated tests, before the page's scripts.
    __TARNHOLT_TEST_HOOKS__?: boolean;
    // For end-to-end tests that drive the runtime directly.
    __tarnholtRuntime?: unknown;
  }
}

// The whole bridge within reach of any script is a test's convenience only.
if (window.__TARNHOLT_TEST_HOOKS__ === true) {
  window.__tarnholtRuntime = { app, on, minimise, quit, openExternal, network };
}

installPageHandlers(document, openExternal);

createRoot(document.getElementById('root')!).render(
  <RootStateProvider>
    <WindowControls />
    <ScreenRouter />
  </RootStateProvider>,
);
