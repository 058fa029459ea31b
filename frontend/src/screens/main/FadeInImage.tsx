import { useState, type ImgHTMLAttributes } from 'react';

// Transparent until the image has loaded; transition-03 makes it fade in.
export function FadeInImage({ className, style, onLoad, ...rest }: ImgHTMLAttributes<HTMLImageElement>): JSX.Element {
  const [loaded, setLoaded] = useState<string | undefined>(undefined);
  const isLoaded = loaded !== undefined && loaded === rest.src;
  return (
    <img
      alt=""
      {...rest}
      className={className ? `${className} transition-03` : 'transition-03'}
      style={{ ...style, opacity: isLoaded ? 1 : 0 }}
      onLoad={(event) => {
        setLoaded(rest.src);
        onLoad?.(event);
      }}
    />
  );
}
