import { newsCoverAddress } from '../../lib/image_address';
import { useAppear } from './use_appear';

export interface NewsItem {
  id: string;
  title: string;
  url: string;
  cover: string;
}

const text = (value: unknown): string => (typeof value === 'string' || typeof value === 'number' ? String(value) : '');

// The news service is outside our hands: anything but a list of records is
// treated as no news, and missing fields as empty.
export function readNewsItems(data: unknown): NewsItem[] {
  if (!Array.isArray(data)) return [];
  return data
    .filter((item): item is Record<string, unknown> => typeof item === 'object' && item !== null && !Array.isArray(item))
    .map((item) => ({ id: text(item.id), title: text(item.title), url: text(item.url), cover: text(item.cover) }));
}

const overlayBackground = 'linear-gradient(0deg, rgba(33,37,41,0.8) 0%, rgba(33,37,41,0) 60%)';

export function NewsCards(props: { items: NewsItem[] }): JSX.Element {
  const [ref, shown] = useAppear<HTMLDivElement>();
  const opacity = shown ? 1 : 0;
  return (
    <div
      ref={ref}
      className="mt-5 d-flex gap-4"
      style={{ marginLeft: -50, width: 'calc(200% + 100px)', opacity, transition: 'opacity .3s ease' }}
    >
      {props.items.map((item, index) => (
        <div
          key={`${index}:${item.id}`}
          className="col"
          style={{ opacity, transition: `opacity .3s ease ${((index + 1) / 10).toFixed(1)}s` }}
        >
          <div className="card hover-card">
            <div
              className="rounded-3"
              style={{
                aspectRatio: '16 / 9',
                backgroundImage: `url(${JSON.stringify(newsCoverAddress(item.cover))})`,
                backgroundPosition: 'center',
                backgroundSize: 'cover',
              }}
            />
            <div
              className="card-img-overlay d-flex align-items-end p-2 overflow-hidden"
              style={{ background: overlayBackground }}
            >
              <a href={item.url} className="stretched-link" />
              <span className="fw-bold text-white">{item.title}</span>
            </div>
          </div>
        </div>
      ))}
    </div>
  );
}
