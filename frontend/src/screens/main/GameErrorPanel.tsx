import { GameLogModal } from '../../dialogs/GameLogModal';
import { network, type Client } from '../../runtime';
import type { GameError } from './game_error';

export type { GameError } from './game_error';

export function GameErrorPanel(props: {
  client: Client;
  error: GameError;
  setError: (error: GameError) => void;
}): JSX.Element {
  const { client, error, setError } = props;
  return (
    <div className="text-danger fw-semibold">
      <div>{`Ошибка: ${error.message}`}</div>
      <div>
        {'Обратитесь в '}
        <a href={network.support_chat}>службу поддержки</a>
        {error.sentry_event_id ? (
          <>
            {', указав ID: '}
            <span className="text-muted no-drag" style={{ userSelect: 'text' }}>
              {error.sentry_event_id}
            </span>
          </>
        ) : null}
      </div>
      {error.log ? (
        <>
          <GameLogModal
            client={client}
            log={error.log}
            show={error.showLog === true}
            setShow={(show) => setError({ ...error, showLog: show })}
          />
          <button
            type="button"
            className="btn btn-outline-danger btn-sm mt-2"
            onClick={() => setError({ ...error, showLog: true })}
          >
            Открыть лог
          </button>
        </>
      ) : null}
    </div>
  );
}
