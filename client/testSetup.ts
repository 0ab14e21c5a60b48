// Component tests wait for what the page shows: on a busy two-core machine
// running every suite at once, the library's one-second default is too short
// for a render that is merely slow, so the wait runs longer before failing.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 5000 });
