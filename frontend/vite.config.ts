/// <reference types="vitest/config" />
import { defineConfig } from 'vite';

// The build is compiled into the executables and served from there, so its
// file names are fixed and everything it needs is among its own files: one
// page, one script, one style sheet, and later font files beside them.
export default defineConfig({
  base: '/',
  // TSX through esbuild's automatic React runtime; no dev-server plugin needed.
  esbuild: { jsx: 'automatic' },
  // Bootstrap 5.3.2's sources predate Sass's newer module rules; their
  // deprecation notices are not ours to act on.
  css: { preprocessorOptions: { scss: { quietDeps: true, silenceDeprecations: ['mixed-decls'] } } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    rollupOptions: {
      // react-bootstrap marks its modules "use client" for server renderers;
      // a single bundle for the browser has no use for the marks.
      onwarn(warning, warn) {
        if (warning.code !== 'MODULE_LEVEL_DIRECTIVE') warn(warning);
      },
      output: {
        entryFileNames: 'assets/index.js',
        chunkFileNames: 'assets/[name].js',
        // The single style sheet is named after the page's script.
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith('.css')) ? 'assets/index.css' : 'assets/[name][extname]',
        inlineDynamicImports: true,
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    setupFiles: ['src/test_setup.ts'],
    testTimeout: 30000,
  },
});
