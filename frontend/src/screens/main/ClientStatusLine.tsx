import { useEffect, useRef, useState } from 'react';
import { formatMegabytes } from '../../lib/format_megabytes';
import { formatTimeLeft, TransferRate, type RateEstimate } from '../../lib/transfer_rate';
import type { ClientState } from '../../runtime';

// Every poll's counters go to the estimator once, while files download. A
// poll that changes nothing never renders us, so a stall is ended by a timer.
function useTransferRate(state: ClientState | undefined): RateEstimate | null {
  const downloading = state?.state === 'downloading' ? state : undefined;
  const rate = useRef<TransferRate | null>(null);
  const [estimate, setEstimate] = useState<RateEstimate | null>(null);

  useEffect(() => {
    if (!downloading) {
      rate.current = null;
      setEstimate(null);
      return;
    }
    rate.current ??= new TransferRate();
    const now = Date.now();
    rate.current.sample(now, downloading.downloaded_bytes, downloading.download_bytes);
    setEstimate(rate.current.estimate(now));
    const timer = setTimeout(() => setEstimate(null), rate.current.stallDeadline() - now);
    return () => clearTimeout(timer);
  }, [downloading]);

  // The last estimate is dropped as soon as the download ends, not one effect later.
  return downloading ? estimate : null;
}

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
  const rate = useTransferRate(thisClientBusy ? state : undefined);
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
        <div className="d-flex flex-wrap align-items-baseline">
          <Line
            icon="bi bi-download me-2"
            text={`Загрузка: ${formatMegabytes(state.downloaded_bytes)} / ${formatMegabytes(state.download_bytes)}`}
          />
          {rate && (
            <span className="transfer-rate ms-3">
              {`${formatMegabytes(rate.bytesPerSecond)}/s · осталось ${formatTimeLeft(rate.secondsLeft)}`}
            </span>
          )}
        </div>
      );
    case 'finishing':
      return <Line icon="bi bi-bar-chart-steps me-2" text="Подготовка к запуску" />;
    case 'running':
      return <Line icon="bi bi-controller me-2" text="Игра запущена" />;
    default:
      return null;
  }
}
