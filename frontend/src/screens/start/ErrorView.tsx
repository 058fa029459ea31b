import { useState, type ReactNode } from 'react';
import { CenteredColumn } from './CenteredColumn';

export interface ErrorViewProps {
  title: string;
  message: ReactNode;
  details: string;
  retry: () => void;
}

export function ErrorView(props: ErrorViewProps): JSX.Element {
  // Once opened the details stay open: they are what gets copied into a
  // support request.
  const [detailsShown, setDetailsShown] = useState(false);
  return (
    <CenteredColumn>
      <div className="px-4 display-4 text-center text-danger">{props.title}</div>
      <div className="mt-4 px-4 text-center">{props.message}</div>
      <button type="button" className="btn btn-outline-secondary mt-3" onClick={() => props.retry()}>
        Попробовать снова
      </button>
      {detailsShown ? (
        <div className="text-danger text-center no-drag p-4 splash-error-message" style={{ width: '80%' }}>
          {props.details}
        </div>
      ) : (
        <button type="button" className="btn btn-link mt-2" style={{ opacity: 0.5 }} onClick={() => setDetailsShown(true)}>
          Показать подробности
        </button>
      )}
    </CenteredColumn>
  );
}
