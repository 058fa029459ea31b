import type { ReactNode } from 'react';

// A full-height column whose children stand one under the other in the
// middle of the window.
export function CenteredColumn(props: { children?: ReactNode }): JSX.Element {
  return <div className="vh-100 d-flex align-items-center justify-content-center flex-column">{props.children}</div>;
}
