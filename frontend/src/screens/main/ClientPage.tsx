import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ClientOptionsModal } from '../../dialogs/ClientOptionsModal';
import { useCachedGet } from '../../lib/cached_get';
import { errorMessage } from '../../lib/error_message';
import { openInBrowser } from '../../lib/open_in_browser';
import { sanitizeHtml } from '../../lib/sanitize_html';
import { app as runtimeApp, network, on, type Client, type ClientStopError } from '../../runtime';
import { useApp } from '../../state/app_context';
import { GameErrorPanel, type GameError } from './GameErrorPanel';
import { ClientStatusLine } from './ClientStatusLine';
import { NewsCards, readNewsItems } from './NewsCards';
import { isBusy, isClientBusy } from './client_busy';
import { gameErrorFromStop } from './game_error';

const titleShadow = 'rgba(0, 0, 0, .5) 1px 0px 4px';
const columnBackground = 'linear-gradient(90deg, #1A1D27 45%, rgba(33, 37, 41, 0) 100%)';

// One play command followed until we know how it ended.
interface RunWatch {
  run: number;
  resolved: boolean;
  started: boolean;
  // On the HTTP transport events travel apart from replies, so "client:start"
  // may trail the call's answer; idle means "no game" only after this wait.
  startGraceOver?: boolean;
}

const startGraceMs = 1000;

export function ClientPage(props: { client: Client }): JSX.Element {
  const { client } = props;
  const { app, updateState } = useApp();
  const { clientState } = app;
  const [showOptions, setShowOptions] = useState(false);
  const [gameError, setGameError] = useState<GameError | undefined>(undefined);

  const busy = isBusy(clientState);
  const thisClientBusy = isClientBusy(clientState, client.id);

  const newsAddress = `${network.launcher_site}/news/latest?tags=${client.news_tag ?? ''}&limit=3`;
  const news = readNewsItems(useCachedGet(newsAddress, true).data);
  const description = useMemo(() => sanitizeHtml(client.description ?? ''), [client.description]);

  // The backend marks the client idle a moment before it reports how the game
  // ended, and polls may land in between. So a play command keeps us
  // listening until the game's end arrives, or until it is clear no game came
  // of it: the call failed, or it returned with the client idle and no game
  // start seen (the preparation was cancelled).
  const [watch, setWatch] = useState<RunWatch | undefined>(undefined);
  const runs = useRef(0);

  const listening = thisClientBusy || watch !== undefined;

  useEffect(() => {
    if (!listening) return;
    return on('client:stop', (data: unknown) => {
      setWatch(undefined);
      // Without data the game ended normally or was stopped by the player.
      if (data) setGameError(gameErrorFromStop(data as ClientStopError));
    });
  }, [listening]);

  const watching = watch !== undefined;
  useEffect(() => {
    if (!watching) return;
    return on('client:start', () => {
      setWatch((current) => (current ? { ...current, started: true } : current));
    });
  }, [watching]);

  // The grace starts once the command has returned, and ends with the page.
  const graceRun = watch?.resolved && !watch.startGraceOver ? watch.run : undefined;
  useEffect(() => {
    if (graceRun === undefined) return;
    const timer = setTimeout(
      () => setWatch((current) => (current?.run === graceRun ? { ...current, startGraceOver: true } : current)),
      startGraceMs,
    );
    return () => clearTimeout(timer);
  }, [graceRun]);

  useEffect(() => {
    if (watch?.resolved && watch.startGraceOver && !watch.started && clientState?.state === 'idle')
      setWatch(undefined);
  }, [watch, clientState]);

  const play = useCallback(() => {
    if (!clientState) return;
    setGameError(undefined);
    let call: Promise<void>;
    let run: number | undefined;
    if (busy) {
      call = runtimeApp.Bridge.ClientRunCancel();
    } else {
      run = ++runs.current;
      setWatch({ run, resolved: false, started: false });
      call = runtimeApp.Bridge.ClientRun(client.id);
    }
    updateState();
    // A newer command's watch replaces this one; only our own is touched.
    const settle = (next: (current: RunWatch) => RunWatch | undefined) =>
      setWatch((current) => (current !== undefined && current.run === run ? next(current) : current));
    call.then(
      () => {
        settle((current) => ({ ...current, resolved: true }));
        updateState();
      },
      (error: unknown) => {
        settle(() => undefined);
        setGameError({ message: errorMessage(error) });
        updateState();
      },
    );
  }, [busy, client.id, clientState, updateState]);

  const downloading = thisClientBusy && clientState?.state === 'downloading';
  const progress =
    clientState && clientState.download_bytes > 0 ? (clientState.downloaded_bytes / clientState.download_bytes) * 100 : 0;
  const links = client.links ?? [];

  return (
    <div
      className="overflow-y-auto"
      style={{
        height: '100vh',
        backgroundImage: `url(${JSON.stringify(client.background ?? '')})`,
        backgroundSize: 'cover',
        backgroundPosition: 'top',
      }}
    >
      <ClientOptionsModal client={client} show={showOptions} setShow={setShowOptions} />
      <div
        style={{
          paddingLeft: 90,
          paddingTop: 30,
          paddingBottom: 40,
          // Half the window, not half of what its scrollbar leaves: engines
          // whose scrollbar takes room would otherwise wrap a title others keep on one line.
          width: '50vw',
          minHeight: '100vh',
          background: columnBackground,
        }}
      >
        <div style={{ fontSize: 30, fontWeight: 700, textShadow: titleShadow }}>Tarnholt</div>
        <div
          className="mt-5"
          style={{ fontFamily: "'Montserrat Variable', Montserrat, sans-serif", fontSize: 50, fontWeight: 500, textShadow: titleShadow }}
        >
          {client.name}
        </div>
        <div className="mt-2 d-flex align-items-center">
          <button
            type="button"
            className={`btn btn-lg ${thisClientBusy ? 'btn-danger' : 'btn-primary'} play-btn text-nowrap`}
            style={{ fontSize: '1.5rem', fontWeight: 700 }}
            disabled={!clientState || (busy && !thisClientBusy)}
            onClick={play}
          >
            {thisClientBusy ? (
              <>
                <i className="bi bi-stop-fill me-1" /> Остановить
              </>
            ) : (
              <>
                <i className="bi bi-caret-right-fill me-1" /> Играть
              </>
            )}
          </button>
          <button type="button" className="btn ms-1" onClick={() => setShowOptions(true)}>
            <i className="bi bi-gear me-1" /> Параметры
          </button>
        </div>
        <div className="mt-3" style={{ minHeight: 50 }}>
          {gameError ? (
            <GameErrorPanel client={client} error={gameError} setError={setGameError} />
          ) : (
            <>
              <ClientStatusLine state={clientState} thisClientBusy={thisClientBusy} />
              {downloading && (
                <div className="progress mt-2" style={{ height: 6 }}>
                  <div className="progress-bar bg-primary" style={{ width: `${progress}%` }} />
                </div>
              )}
            </>
          )}
        </div>
        <div className="mt-4" dangerouslySetInnerHTML={{ __html: description }} />
        {links.length > 0 && (
          <div className="mt-4">
            {links.map((link, index) => (
              <button
                key={index}
                type="button"
                className="btn btn-outline-light me-2"
                onClick={() => openInBrowser(link.url)}
              >
                {link.icon && <i className={`bi bi-${link.icon} me-1`} />}
                {link.text}
              </button>
            ))}
          </div>
        )}
        {news.length > 0 && <NewsCards items={news} />}
      </div>
    </div>
  );
}
