import { useCallback, useEffect, useRef, useState } from 'react';
import { errorMessage } from '../../lib/error_message';
import { app, network } from '../../runtime';
import { CenteredColumn } from './CenteredColumn';
import { ErrorView } from './ErrorView';

export function LauncherUpdateScreen(): JSX.Element {
  const [failure, setFailure] = useState('');
  const started = useRef(false);

  // Success needs no handling: the launcher is replaced and restarts.
  const update = useCallback(() => {
    setFailure('');
    app.Bridge.UpdateAndRestart().catch((error: unknown) => setFailure(errorMessage(error)));
  }, []);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    update();
  }, [update]);

  if (failure === '') {
    return (
      <CenteredColumn>
        <h1 className="display-4 mb-5">Обновление лаунчера</h1>
        <div className="spinner-border mb-3 text-primary" role="status" />
      </CenteredColumn>
    );
  }

  const downloadPage = `${network.website}/start`;
  return (
    <ErrorView
      title="Обновление лаунчера не удалось"
      message={
        <p>
          При обновлении лаунчера произошла ошибка.
          <br />
          Если проблема не исчезает при повторных попытках, скачайте обновленный лаунчер с сайта:
          <br />
          <a href={downloadPage}>{downloadPage}</a>
        </p>
      }
      details={failure}
      retry={update}
    />
  );
}
