import { CenteredColumn } from './CenteredColumn';

export function LoadingView(): JSX.Element {
  return (
    <CenteredColumn>
      <div className="spinner-border text-primary mb-3" role="status" />
      <div>Загрузка...</div>
    </CenteredColumn>
  );
}
