import { useEffect, useRef } from 'react';
import { app } from '../runtime';
import { useApp } from '../state/app_context';

// Asks the backend once what to do at start; draws nothing meanwhile.
export function LaunchInfoLoader(): null {
  const { updateApp } = useApp();
  const asked = useRef(false);

  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    app.Bridge.AppLoad().then(
      (launch) => updateApp({ launch, justLaunched: true }),
      () => undefined, // never rejects; nothing to show if it did
    );
  }, [updateApp]);

  return null;
}
