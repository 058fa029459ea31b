import { useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import { app as runtimeApp, on } from '../runtime';
import { AppContext, type AppContextValue } from './app_context';
import { createOperations } from './operations';
import { useClientStatePolling } from './polling';
import { createRootStore } from './root_store';

export function RootStateProvider(props: { children?: ReactNode }): JSX.Element {
  const [store] = useState(() => createRootStore());
  const [operations] = useState(() => createOperations(store, runtimeApp.Bridge));
  const app = useSyncExternalStore(store.subscribe, store.get);

  useEffect(() => {
    const offStart = on('client:start', () => store.update({ gameRunning: true }));
    const offStop = on('client:stop', () => store.update({ gameRunning: false }));
    return () => {
      offStart();
      offStop();
    };
  }, [store]);

  useClientStatePolling(app.gameRunning, app.clientState?.state, operations.updateState);

  const value = useMemo<AppContextValue>(
    () => ({ app, updateApp: store.update, ...operations }),
    [app, store, operations],
  );
  return <AppContext.Provider value={value}>{props.children}</AppContext.Provider>;
}
