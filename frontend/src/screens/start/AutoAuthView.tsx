import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../../lib/error_message';
import { app } from '../../runtime';
import { useApp } from '../../state/app_context';
import { messageOrUnexpected } from './auth_answers';
import { ErrorView } from './ErrorView';
import { LoadingView } from './LoadingView';

// Exchanges the chosen account for a playable session.
export function AutoAuthView(props: { name: string }): JSX.Element {
  const { updateApp, loadClients } = useApp();
  const [error, setError] = useState('');
  const started = useRef(false);
  const { name } = props;

  const authorise = useCallback(() => {
    setError('');
    app.Bridge.Auth(name).then(
      (answer) => {
        switch (answer.status) {
          case 'invalid_token':
            updateApp({ justLaunched: false, user: undefined });
            break;
          case 'success':
            // The backend's name wins: the player may have been renamed.
            updateApp({ justLaunched: false, user: { name: answer.username, needMfa: false, mcAuthDone: true } });
            loadClients();
            break;
          case '2fa':
            updateApp({ justLaunched: false, user: { name: answer.username, needMfa: true } });
            break;
          default:
            setError(messageOrUnexpected(answer.message));
        }
      },
      (failure: unknown) => setError(messageOrUnexpected(errorMessage(failure))),
    );
  }, [name, updateApp, loadClients]);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    authorise();
  }, [authorise]);

  if (error === '') return <LoadingView />;
  return (
    <ErrorView
      title="Ошибка подключения"
      message={
        <p>
          Произошла ошибка при подключении к Tarnholt.
          <br />
          Проверьте подключение к интернету и попробуйте позже.
        </p>
      }
      details={error}
      retry={authorise}
    />
  );
}
