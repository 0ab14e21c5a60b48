// The shell's "create a group" dialog: the people picker over every friend.
import { useI18n } from '../../core/i18n';
import type { GroupDialogProps } from '../../core/shell/regions';
import { PeoplePicker } from './PeoplePicker';
import { useFriendContacts } from './useFriendContacts';

export function GroupCreationDialog({ open, submitting, onClose, onCreate }: GroupDialogProps) {
  const { t } = useI18n();
  const contacts = useFriendContacts();
  if (!open) return null;
  return (
    <PeoplePicker
      title={t('app.page.groupModal.title')}
      description={t('app.page.groupModal.description')}
      confirmLabel={t('app.page.groupModal.confirm')}
      contacts={contacts}
      submitting={submitting}
      onClose={onClose}
      onConfirm={onCreate}
    />
  );
}
