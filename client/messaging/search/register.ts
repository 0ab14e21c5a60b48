// Installs the header's search field and the search panel into the chat
// panel; the panel loads on first use.
import { lazyView } from '../../core/shell/lazyView';
import { configureChatExtensions } from '../timeline/chatExtensions';
import { SearchField } from './SearchField';

const SearchPanel = lazyView(() => import('./SearchPanel').then((module) => module.SearchPanel));

export function registerMessageSearch(): void {
  configureChatExtensions({ SearchField, SearchPanel });
}
