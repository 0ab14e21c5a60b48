import { describe, expect, test } from 'vitest';
import { DEFAULT_SERVICE_ORIGIN, resolveServiceOrigin } from './config';

describe('resolveServiceOrigin', () => {
  test.each([
    ['https://chat.example.com/', 'http://127.0.0.1:4000/', 'https://chat.example.com'],
    ['', 'http://127.0.0.1:41234/servers/7', 'http://127.0.0.1:41234'],
    ['', 'https://chat.example.com/?handoff=x', 'https://chat.example.com'],
    ['', 'murvane-app://localhost/index.html', DEFAULT_SERVICE_ORIGIN],
    ['', 'file:///tmp/index.html', DEFAULT_SERVICE_ORIGIN],
    ['', undefined, DEFAULT_SERVICE_ORIGIN],
    ['  ', 'not an address', DEFAULT_SERVICE_ORIGIN],
  ])('configured %j on page %j talks to %j', (configured, page, expected) => {
    expect(resolveServiceOrigin(configured, page)).toBe(expected);
  });
});
