// Installs the header's search field and the search panel into the chat panel.
import { configureChatExtensions } from '../timeline/chatExtensions';
import { SearchField } from './SearchField';
import { SearchPanel } from './SearchPanel';

export function registerMessageSearch(): void {
  configureChatExtensions({ SearchField, SearchPanel });
}
