import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { AccountMenu } from '../../dialogs/AccountMenu';
import type { Client } from '../../runtime';
import { useApp } from '../../state/app_context';
import { ClientListView } from './ClientListView';
import { ClientPage } from './ClientPage';
import { MenuButton } from './MenuButton';
import { select, type Selection } from './selection';

const fadeMs = 200;

export function MainScreen(): JSX.Element {
  const { app, updateApp } = useApp();
  const [selection, setSelection] = useState<Selection>(() => ({
    current: app.clients.list.find((client) => client.id === app.clients.preselect),
  }));

  const choose = (entry: Client | undefined) => {
    if (entry) updateApp({ clients: { ...app.clients, preselect: entry.id } });
    setSelection((current) => select(current, entry));
  };

  // Cross-fade: the old content fades out, and only then is the new one put
  // in place and faded in.
  const wanted = selection.current;
  const [shown, setShown] = useState(wanted);
  const [visible, setVisible] = useState(true);
  const content = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (wanted === shown) {
      setVisible(true);
      return;
    }
    setVisible(false);
    const timer = setTimeout(() => setShown(wanted), fadeMs);
    return () => clearTimeout(timer);
  }, [wanted, shown]);

  useLayoutEffect(() => {
    // Settle the hidden style first so the fade-in transition plays.
    content.current?.getBoundingClientRect();
  }, [shown]);

  return (
    <>
      <AccountMenu name={app.user?.name ?? ''} />
      <MenuButton action={() => choose(undefined)} />
      <div ref={content} style={{ opacity: visible ? 1 : 0, transition: `opacity ${fadeMs / 1000}s ease` }}>
        {shown ? <ClientPage key={shown.id} client={shown} /> : <ClientListView select={(entry) => choose(entry)} />}
      </div>
    </>
  );
}
