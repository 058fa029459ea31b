// Shared by every Vitest file: rendered trees are removed after each test,
// and waits allow for a machine busy with other builds and test runs.
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

configure({ asyncUtilTimeout: 10000 });
afterEach(cleanup);
