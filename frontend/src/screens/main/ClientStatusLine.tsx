import { formatMegabytes } from '../../lib/format_megabytes';
import type { ClientState } from '../../runtime';

function Line(props: { icon: string; text: string }): JSX.Element {
  return (
    <div>
      <i className={props.icon} />
      {props.text}
    </div>
  );
}

export function ClientStatusLine(props: { state?: ClientState; thisClientBusy: boolean }): JSX.Element | null {
  const { state, thisClientBusy } = props;
  if (!state) return null;
  // Also covers "unknown": the backend could not tell us what it is doing.
  if (!thisClientBusy && state.state !== 'idle') {
    return (
      <div className="text-warning">
        <i className="bi bi-activity me-2" />
        Другой клиент уже запущен
      </div>
    );
  }
  switch (state.state) {
    case 'preparing':
      return <Line icon="bi bi-cloud-download me-2" text="Получение списка файлов" />;
    case 'downloading':
      return (
        <Line
          icon="bi bi-download me-2"
          text={`Загрузка: ${formatMegabytes(state.downloaded_bytes)} / ${formatMegabytes(state.download_bytes)}`}
        />
      );
    case 'finishing':
      return <Line icon="bi bi-bar-chart-steps me-2" text="Подготовка к запуску" />;
    case 'running':
      return <Line icon="bi bi-controller me-2" text="Игра запущена" />;
    default:
      return null;
  }
}
