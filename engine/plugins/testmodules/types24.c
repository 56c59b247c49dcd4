/* A module of the file-access and actuation types (0x04 | 0x20), for the selection rule. */
int PLGLOADER_GetTypes(unsigned* types)
{
    *types = 0x24;
    return 0;
}
