import type { LinkPreview } from '../../types';
import { api } from '../client';

export const linkPreviewApi = {
  /** The preview of `url`, or null when the service has none. `signal` cancels the call. */
  resolve: async (url: string, signal?: AbortSignal): Promise<LinkPreview | null> => {
    const response = await api.post<LinkPreview | null | undefined>(
      '/link-previews/resolve',
      { url },
      { signal },
    );
    return response ?? null;
  },
};
