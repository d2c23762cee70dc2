/*
 *    The web port's file helpers, over emscripten's in-memory file system
 *    (the page writes the program's files into it before main runs).
 */

#include "allegro.h"
#include "allegro/internal/aintern.h"

#include <dirent.h>
#include <errno.h>
#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>


/* What al_findfirst keeps between calls. */
struct find_state
{
   DIR *dir;
   char folder[512];
   char pattern[512];
   int attrib;
};


/* _al_file_isok:
 *  Any name may be tried; the file system says whether it is there.
 */
int _al_file_isok(AL_CONST char *filename)
{
   (void)filename;
   return TRUE;
}



/* stat_file:
 *  Looks a file up; FALSE with errno set when it is not there.
 */
static int stat_file(AL_CONST char *filename, struct stat *s)
{
   char name[1024];

   if (stat(uconvert(filename, U_CURRENT, name, U_UTF8, sizeof(name)), s) != 0) {
      *allegro_errno = errno;
      return FALSE;
   }
   return TRUE;
}



/* _al_file_size_ex:
 *  The size of a file, or 0 with errno set.
 */
uint64_t _al_file_size_ex(AL_CONST char *filename)
{
   struct stat s;
   return stat_file(filename, &s) ? (uint64_t)s.st_size : 0;
}



/* _al_file_time:
 *  The time a file was last changed, or 0 with errno set.
 */
time_t _al_file_time(AL_CONST char *filename)
{
   struct stat s;
   return stat_file(filename, &s) ? s.st_mtime : 0;
}



/* _al_getdcwd:
 *  The working folder; there are no drives.
 */
void _al_getdcwd(int drive, char *buf, int size)
{
   char path[1024];

   (void)drive;
   if (getcwd(path, sizeof(path)))
      do_uconvert(path, U_UTF8, buf, U_CURRENT, size);
   else
      usetc(buf, 0);
}



/* attributes:
 *  The library's attribute bits for a file's mode.
 */
static int attributes(const char *name, mode_t mode)
{
   int attrib = S_ISDIR(mode) ? FA_DIREC : 0;
   if (!(mode & S_IWUSR))
      attrib |= FA_RDONLY;
   if (name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
      attrib |= FA_HIDDEN;
   return attrib;
}



/* al_findfirst:
 *  Starts listing the files that match a wildcard pattern.
 */
int al_findfirst(AL_CONST char *pattern, struct al_ffblk *info, int attrib)
{
   struct find_state *ff;
   char path[1024];
   char *slash;

   ff = _AL_MALLOC(sizeof(*ff));
   if (!ff) {
      *allegro_errno = ENOMEM;
      return -1;
   }
   uconvert(pattern, U_CURRENT, path, U_UTF8, sizeof(path));
   slash = strrchr(path, '/');
   if (slash) {
      *slash = 0;
      _al_sane_strncpy(ff->folder, path[0] ? path : "/", sizeof(ff->folder));
      _al_sane_strncpy(ff->pattern, slash + 1, sizeof(ff->pattern));
   }
   else {
      _al_sane_strncpy(ff->folder, ".", sizeof(ff->folder));
      _al_sane_strncpy(ff->pattern, path, sizeof(ff->pattern));
   }
   ff->attrib = attrib;
   ff->dir = opendir(ff->folder);
   if (!ff->dir) {
      *allegro_errno = errno;
      _AL_FREE(ff);
      return -1;
   }
   info->ff_data = ff;
   if (al_findnext(info) != 0) {
      al_findclose(info);
      return -1;
   }
   return 0;
}



/* al_findnext:
 *  The next matching file, or -1 with errno ENOENT at the end.
 */
int al_findnext(struct al_ffblk *info)
{
   struct find_state *ff = info->ff_data;
   struct dirent *entry;
   struct stat s;
   char path[1024];

   while ((entry = readdir(ff->dir)) != NULL) {
      if (fnmatch(ff->pattern, entry->d_name, 0) != 0)
         continue;
      snprintf(path, sizeof(path), "%s/%s", ff->folder, entry->d_name);
      if (stat(path, &s) != 0)
         continue;
      info->attrib = attributes(entry->d_name, s.st_mode);
      if ((info->attrib & ~ff->attrib) & (FA_DIREC | FA_HIDDEN | FA_RDONLY))
         continue;
      info->time = s.st_mtime;
      info->size = s.st_size;
      do_uconvert(entry->d_name, U_UTF8, info->name, U_CURRENT, sizeof(info->name));
      return 0;
   }
   *allegro_errno = ENOENT;
   return -1;
}



/* al_findclose:
 *  Ends a listing.
 */
void al_findclose(struct al_ffblk *info)
{
   struct find_state *ff = info->ff_data;

   if (ff) {
      closedir(ff->dir);
      _AL_FREE(ff);
      info->ff_data = NULL;
   }
}
