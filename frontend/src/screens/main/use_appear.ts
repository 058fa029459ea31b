// Lets an element first be drawn in its hidden style and then switch to its
// shown style, so a CSS transition between the two actually plays.

import { useLayoutEffect, useRef, useState, type RefObject } from 'react';

export function useAppear<T extends HTMLElement>(): [RefObject<T>, boolean] {
  const ref = useRef<T>(null);
  const [shown, setShown] = useState(false);
  useLayoutEffect(() => {
    // Reading the layout makes the browser take the hidden style as the
    // starting point of the transition before we switch.
    ref.current?.getBoundingClientRect();
    setShown(true);
  }, []);
  return [ref, shown];
}
